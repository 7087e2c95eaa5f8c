// The link page's way into the exe's own link code: a handful of C functions
// over the module's linear memory, compiled to a WebAssembly reactor. The
// page decides nothing itself: every field it shows, and every sentence
// that depends on Branchlet's rules, comes from here, the fields and plans
// of an accepted link from the core's previewLink.
//
// A result is one buffer: a 32-bit little-endian byte count of what follows,
// then 'A' (accepted), 'R' (refused) or 'H' (hand-over), then fields, each a
// 32-bit little-endian byte count and that many bytes, unchanged:
//   A: AppID, Branch, Args, Args as the boxes show them, then the launch
//      plan for a game on another branch (or the only plan, without a
//      branch): launch link, question, branch set, and "1" when the launch
//      waits for Steam after the switch ("0" otherwise); then the question
//      when already on the branch (empty: none, or no branch), "1" when the
//      arguments were cut to kMaxArgsBytes ("0" otherwise), the sentences
//      (one a line) naming each query field that was left out and why, and
//      the AppID, the branch and the launch link as a link is shown (the
//      display rule on one line)
//   R: the message of the error box (the parser's, or the refusal of
//      arguments too long to show in full)
//   H: what Chromium-based browsers hand the system, what Firefox hands it,
//      and the sentence why no system can hand it to Branchlet (empty when
//      one can)
// A field may hold any byte, NUL and bytes that are not UTF-8 included (Args
// keeps what the link decoded to), so nothing is escaped or terminated.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link_preview.h"
#include "question.h"
#include "unicode.h"
#include "uri.h"
#include "urlparse.h"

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

const char* finish(std::string_view body) {
    result.clear();
    putCount(result, body.size());
    result += body;
    return result.data();
}

// A link as the page shows it: the display rule without the box's line
// breaks, so that a link copied from the page by hand stays whole.
std::string oneLine(std::string_view text) {
    std::string shown = displayText(text);
    std::erase(shown, '\n');
    return shown;
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value, as written, that the query reading takes for `key`, or the
// empty text.
std::string_view rawQueryValue(std::string_view rawQuery, std::string_view key) {
    const std::string_view keys[1] = {key};
    EscapedText value[1];
    queryTexts(rawQuery, keys, value);
    return value[0].raw;
}

// True when no piece of the query is read for `key`: a piece for it added
// at the end is the one read.
bool unread(std::string_view rawQuery, std::string_view key) {
    const std::string probe = std::string(rawQuery) + "&" + std::string(key) + "=\x01";
    return rawQueryValue(probe, key) == "\x01";
}

// The query pieces for "branch" and "args" that the query reading skips
// while no other piece gives that field, each as a sentence. A piece counts
// as one for `key` when its key alone reads as `key`, and as skipped when
// it alone gives no value for `key`.
std::string droppedFields(std::string_view rawQuery) {
    std::string sentences;
    bool told[2] = {false, false};
    for (std::size_t begin = 0; begin <= rawQuery.size();) {
        std::size_t end = rawQuery.find('&', begin);
        if (end == std::string_view::npos) end = rawQuery.size();
        const std::string_view piece = rawQuery.substr(begin, end - begin);
        begin = end + 1;
        const std::string_view key = piece.substr(0, piece.find('='));
        const std::string_view names[2] = {"branch", "args"};
        for (int n = 0; n < 2; ++n) {
            const std::string_view name = names[n];
            const std::string keyAlone = std::string(key) + "=1";
            if (told[n] || rawQueryValue(keyAlone, name) != "1" || !unread(piece, name) || !unread(rawQuery, name)) continue;
            told[n] = true;
            sentences += "The link's " + std::string(name) + " field is left out: Branchlet skips a field that holds ";
            sentences += piece.find(';') != std::string_view::npos
                             ? "a ';'"
                             : "a '%' not followed by two hexadecimal digits (write a '%' itself as %25)";
            sentences += ", so the link acts as if it had no " + std::string(name) + ".\n";
        }
    }
    if (!sentences.empty()) sentences.pop_back();
    return sentences;
}

// What Chromium's external-protocol code hands the system after its URL
// reading (measured with a stand-in xdg-open): every byte but the ASCII
// letters and digits, `;/?:@&=+$,-._!~*'()#[]` and a '%' followed by two hex
// digits becomes %XX (upper-case hex); a '%' without its two digits becomes
// %25. Chromium's own reading already writes a `'` in the query as %27; a
// reading by another engine keeps it, so the query's `'` is escaped here too.
std::string chromiumHandOver(std::string_view reading) {
    constexpr std::string_view kept = ";/?:@&=+$,-._!~*'()#[]";
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::size_t query = reading.find('?');
    const std::size_t fragment = reading.find('#');
    std::string out;
    for (std::size_t i = 0; i < reading.size(); ++i) {
        const char c = reading[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool inQuery = query != std::string_view::npos && i > query && i < fragment;
        const bool escape = c == '%' && i + 2 < reading.size() && isHex(reading[i + 1]) && isHex(reading[i + 2]);
        if (((isAlnum(c) || kept.find(c) != std::string_view::npos) && !(c == '\'' && inQuery)) ||
            escape) {
            out.push_back(c);
        } else {
            out += '%';
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
        }
    }
    return out;
}

// Where the query of a link or a reading runs: from after its first '?'
// to its first '#' after that, or empty.
std::string_view queryOf(std::string_view link) {
    const std::size_t question = link.find('?');
    if (question == std::string_view::npos) return {};
    const std::string_view rest = link.substr(question + 1);
    return rest.substr(0, rest.find('#'));
}

bool holdsEscaped27(std::string_view text) {
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1))
        if (text.substr(at + 1, 2) == "27") return true;
    return false;
}

// What Firefox hands the desktop (GIO on Linux) after its URL reading
// (measured): the backtick, `{`, `|`, `}`, `^` and the backslash become %XX;
// everything else, a '%' without its two digits included, stays. Firefox's
// reading keeps a `'` in the query, which Chromium's writes as %27: when the
// written link's query holds no %27, every %27 in the reading's query is
// such a `'`, and stands as one.
std::string firefoxHandOver(std::string_view reading, std::string_view written) {
    constexpr std::string_view escaped = "`{|}^\\";
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::string_view query = queryOf(reading);
    const bool restore = !query.empty() && !holdsEscaped27(queryOf(written));
    const std::size_t queryStart = restore ? static_cast<std::size_t>(query.data() - reading.data()) : 0;
    std::string out;
    for (std::size_t i = 0; i < reading.size(); ++i) {
        const char c = reading[i];
        if (restore && c == '%' && i >= queryStart && i + 3 <= queryStart + query.size() &&
            reading.substr(i + 1, 2) == "27") {
            out.push_back('\'');
            i += 2;
            continue;
        }
        if (escaped.find(c) == std::string_view::npos) {
            out.push_back(c);
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    }
    return out;
}

// Windows starts the handler with the command line `"<program>" "<link>"`,
// at most 32,767 characters with its terminating NUL (CreateProcess); the
// program's path is at most MAX_PATH - 1 = 259 characters. Linux hands one
// argument of at most MAX_ARG_STRLEN = 131,072 bytes with its NUL. A link
// handed over is ASCII, one character a byte.
constexpr std::size_t kWindowsLinkLimit = 32767 - 1 - (259 + 2) - 1 - 2;
constexpr std::size_t kLinuxLinkLimit = 131072 - 1;

// 1234567 as "1,234,567".
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string handOverLimit(std::size_t size) {
    if (size <= kWindowsLinkLimit) return {};
    std::string why = "This link is " + grouped(size) + " characters long once the browser hands it over. ";
    why += size > kLinuxLinkLimit
               ? "Neither Windows (" + grouped(kWindowsLinkLimit) + " characters at most, besides Branchlet's own "
                 "path) nor Linux (" + grouped(kLinuxLinkLimit) + ") can hand Branchlet a link this long, so a click "
                 "on it never reaches Branchlet."
               : "Windows hands a program a command line of at most 32,767 characters, Branchlet's own path included, "
                 "so a link longer than " + grouped(kWindowsLinkLimit) + " characters never reaches Branchlet there.";
    return why;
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
    const std::string_view text(link, size);
    std::string out;
    const auto preview = previewLink(text);
    if (preview) {
        // An accepted link always parses; its query is what the fields were
        // read from.
        const auto parsed = parseURI(unicode::trimSpace(text));
        const std::string_view rawQuery = parsed ? parsed->rawQuery : std::string_view();
        out.push_back('A');
        putField(out, preview->appID);
        putField(out, preview->branch);
        putField(out, preview->args);
        putField(out, preview->argsShown);
        putField(out, preview->elsewhere.launchLink);
        putField(out, preview->elsewhere.question);
        putField(out, preview->elsewhere.branchToSet);
        putField(out, preview->elsewhere.settle ? "1" : "0");
        putField(out, preview->alreadyOn ? preview->alreadyOn->question : std::string());
        putField(out, preview->argsCut ? "1" : "0");
        putField(out, droppedFields(rawQuery));
        putField(out, oneLine(preview->appID));
        putField(out, oneLine(preview->branch));
        putField(out, oneLine(preview->elsewhere.launchLink));
    } else {
        out.push_back('R');
        putField(out, preview.error().message);
    }
    return finish(out);
}

// What each engine hands the system for `size` bytes at `reading`, the
// link as the browser's URL parser read it from the `linkSize` bytes at
// `link`, and whether any system can hand that over. The returned buffer
// stays valid until the next call.
__attribute__((export_name("branchlet_handover"))) const char* branchletHandOver(const char* reading, std::size_t size,
                                                                                const char* link, std::size_t linkSize) {
    const std::string_view text(reading, size);
    const std::string chromium = chromiumHandOver(text);
    const std::string firefox = firefoxHandOver(text, std::string_view(link, linkSize));
    std::string out;
    out.push_back('H');
    putField(out, chromium);
    putField(out, firefox);
    putField(out, handOverLimit(std::max(chromium.size(), firefox.size())));
    return finish(out);
}

// A text as the page shows a link: displayText of `size` bytes at `text` on
// one line, as one counted field (the count, then the bytes). The returned
// buffer stays valid until the next call.
__attribute__((export_name("branchlet_display"))) const char* branchletDisplay(const char* text, std::size_t size) {
    result.clear();
    putField(result, oneLine(std::string_view(text, size)));
    return result.data();
}

// 1 when `size` bytes at `text` pass the AppID rule (`rule` 0) or the
// branch rule (`rule` 1), else 0.
__attribute__((export_name("branchlet_rule"))) int branchletRule(int rule, const char* text, std::size_t size) {
    const std::string_view field(text, size);
    return (rule == 0 ? appIDPattern(field) : rule == 1 && branchPattern(field)) ? 1 : 0;
}

}  // extern "C"
