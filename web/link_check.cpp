// The link page's way into the exe's own link code: a handful of C functions
// over the module's linear memory, compiled to a WebAssembly reactor.
//
// A result is one buffer: a 32-bit little-endian byte count of what follows,
// then 'A' (accepted) or 'R' (refused), then fields, each a 32-bit
// little-endian byte count and that many bytes, unchanged:
//   A: AppID, Branch, Args, Args as the boxes show them, launch link,
//      question, question when already on the branch
//   R: the message of the error box (the parser's, or the refusal of
//      arguments too long to show in full)
// A field may hold any byte, NUL and bytes that are not UTF-8 included (Args
// keeps what the link decoded to), so nothing is escaped or terminated.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "question.h"
#include "uri.h"

namespace {

// What the page shows where the exe names the branch Steam reports; a
// placeholder can never be mistaken for a real name, which is at most
// [A-Za-z0-9._-].
constexpr std::string_view kCurrentBranch = "<current branch>";

std::string result;

void putCount(std::string& out, std::size_t count) {
    const auto n = static_cast<std::uint32_t>(count);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
}

void putField(std::string& out, std::string_view field) {
    putCount(out, field.size());
    out.append(field);
}

// The questions the exe would ask for this request. Without a branch there
// is one question, asked only for arguments. With a branch the exe asks to
// switch unless the game is already on it; then it asks only when there are
// arguments, naming the branch as Steam reports it (the request's own name,
// normalised, stands in for that here).
std::pair<std::string, std::string> questions(const LaunchRequest& request) {
    if (request.Branch.empty()) return {request.Args.empty() ? std::string() : argumentsQuestion(request), {}};
    std::string switching = branchQuestion(request, kCurrentBranch);
    std::string alreadyOn = request.Args.empty() ? std::string() : branchQuestion(request, NormalizeBranch(request.Branch));
    return {std::move(switching), std::move(alreadyOn)};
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
    auto request = ParseBranchletURI(std::string_view(link, size));
    const std::optional<std::string> refusal = request ? argumentsRefusal(*request) : std::nullopt;
    if (request && !refusal) {
        auto [question, alreadyOn] = questions(*request);
        out.push_back('A');
        putField(out, request->AppID);
        putField(out, request->Branch);
        putField(out, request->Args);
        putField(out, displayText(request->Args));
        putField(out, BuildSteamRunURI(request->AppID, request->Args));
        putField(out, question);
        putField(out, alreadyOn);
    } else {
        out.push_back('R');
        putField(out, refusal ? *refusal : request.error().message);
    }
    result.clear();
    putCount(result, out.size());
    result += out;
    return result.data();
}

}  // extern "C"
