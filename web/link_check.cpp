// The link page's way into the exe's own link code: a handful of C functions
// over the module's linear memory, compiled to a WebAssembly reactor.
//
// A result is one buffer: a 32-bit little-endian byte count of what follows,
// then 'A' (accepted) or 'R' (refused), then fields, each a 32-bit
// little-endian byte count and that many bytes, unchanged:
//   A: AppID, Branch, Args, Args as the boxes show them, then the launch
//      plan: launch link, question, question when already on the branch,
//      branch set, and "1" when the launch waits for Steam after the
//      switch ("0" otherwise); the last two for a game on another branch
//   R: the message of the error box (the parser's, or the refusal of
//      arguments too long to show in full)
// A field may hold any byte, NUL and bytes that are not UTF-8 included (Args
// keeps what the link decoded to), so nothing is escaped or terminated.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link_preview.h"
#include "question.h"
#include "uri.h"

namespace {

std::string result;

void putCount(std::string& out, std::size_t count) {
    const auto n = static_cast<std::uint32_t>(count);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
}

void putField(std::string& out, std::string_view field) {
    putCount(out, field.size());
    out.append(field);
}

}  // namespace

extern "C" {

__attribute__((export_name("branchlet_alloc"))) void* branchletAlloc(std::size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

__attribute__((export_name("branchlet_free"))) void branchletFree(void* block) { std::free(block); }

// Checks `size` bytes at `link`, exactly as the exe checks its argument. The
// returned buffer stays valid until the next call.
__attribute__((export_name("branchlet_check"))) const char* branchletCheck(const char* link, std::size_t size) {
    std::string out;
    const auto preview = previewLink(std::string_view(link, size));
    if (preview) {
        out.push_back('A');
        putField(out, preview->appID);
        putField(out, preview->branch);
        putField(out, preview->args);
        putField(out, preview->argsShown);
        putField(out, preview->elsewhere.launchLink);
        putField(out, preview->elsewhere.question);
        putField(out, preview->alreadyOn ? preview->alreadyOn->question : std::string());
        putField(out, preview->elsewhere.branchToSet);
        putField(out, preview->elsewhere.settle ? "1" : "0");
    } else {
        out.push_back('R');
        putField(out, preview.error().message);
    }
    result.clear();
    putCount(result, out.size());
    result += out;
    return result.data();
}

// displayText of `size` bytes at `text`, as one counted field (the count,
// then the bytes): the rule the boxes use, for any text the page shows.
// The returned buffer stays valid until the next call.
__attribute__((export_name("branchlet_display"))) const char* branchletDisplay(const char* text, std::size_t size) {
    result.clear();
    putField(result, displayText(std::string_view(text, size)));
    return result.data();
}

// 1 when `size` bytes at `text` pass the AppID rule (`rule` 0) or the
// branch rule (`rule` 1), else 0.
__attribute__((export_name("branchlet_rule"))) int branchletRule(int rule, const char* text, std::size_t size) {
    const std::string_view field(text, size);
    return (rule == 0 ? appIDPattern(field) : rule == 1 && branchPattern(field)) ? 1 : 0;
}

}  // extern "C"
