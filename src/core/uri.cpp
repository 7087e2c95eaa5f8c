#include "uri.h"

#include <algorithm>
#include <cstring>

#include "text.h"
#include "unicode.h"
#include "urlparse.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Longer than any AppID or branch name can be when written with an escape
// for every byte: a longer piece is refused without being decoded.
constexpr std::size_t kShortPiece = 3 * 64;

constexpr std::string_view kKeptPunctuation = "-_.!~*'();/?:@&=+$,#";

// A source's bytes with CR and LF as blanks and NUL left out, read a
// character at a time. The character is decoded from the next four bytes
// (fewer only at the end), which is all that decodeUtf8 would look at in
// the whole text.
template <typename Source>
class CleanedBytes {
public:
    explicit CleanedBytes(Source source) : source_(source) {}
    std::size_t remaining() const { return count_ + source_.remaining(); }
    // The next character; size 0 at the end.
    unicode::Decoded peek() {
        while (count_ < sizeof window_ && !source_.done()) {
            const char c = source_.next();
            if (c != '\0') window_[count_++] = c == '\r' || c == '\n' ? ' ' : c;
        }
        return count_ == 0 ? unicode::Decoded{0, 0, false} : unicode::decodeUtf8({window_, count_}, 0);
    }
    // Passes over the blanks (ASCII white space, CR and LF) and NULs ahead,
    // whole characters all: a long run of them costs a glance each.
    void skipBlanks() {
        std::size_t n = 0;
        while (n < count_ && static_cast<unsigned char>(window_[n]) < 0x80 &&
               unicode::isWhiteSpace(static_cast<unsigned char>(window_[n])))
            ++n;
        take(n, nullptr);
        if (count_ == 0) source_.skipBlanksAndNuls();
    }
    // Passes on the first n bytes of the window (to `out` unless null).
    void take(std::size_t n, std::string* out) {
        if (out) out->append(window_, n);
        count_ -= n;
        std::memmove(window_, window_ + n, count_);
    }

private:
    Source source_;
    char window_[4];
    std::size_t count_ = 0;
};

// CR and LF become blanks, NUL is removed, white space is trimmed, and the
// result is cut to kMaxArgsBytes, in one pass that keeps no more than the
// cut. The trim is of the whole text and the cut comes after it, so beyond
// the cut the pass reads on only while white space follows: whether
// anything else comes decides whether the blanks before the cut stay, and
// whether anything was cut.
template <typename Source>
std::string sanitized(Source source, bool& cut) {
    CleanedBytes<Source> in(source);
    std::string out;
    // One allocation for a long text, none for one that fits in the string.
    out.reserve(std::min(in.remaining(), kMaxArgsBytes + 3));
    std::size_t kept = 0;  // the length of `out` without its trailing white space
    cut = false;
    while (!cut) {
        // Before the first kept character, and after the cut, a blank
        // changes nothing: a run of them is passed over whole.
        if (out.empty() || out.size() >= kMaxArgsBytes) in.skipBlanks();
        const unicode::Decoded d = in.peek();
        if (d.size == 0) break;
        const bool blank = d.valid && unicode::isWhiteSpace(d.cp);
        if (out.size() < kMaxArgsBytes) {
            in.take(d.size, blank && out.empty() ? nullptr : &out);
            if (!blank) kept = out.size();
            // The limit counts bytes: a character straddling it loses its tail.
            cut = kept > kMaxArgsBytes;
        } else {
            in.take(d.size, nullptr);
            if (!blank) kept = kMaxArgsBytes;
            cut = !blank;
        }
    }
    out.resize(std::min(kept, kMaxArgsBytes));
    return out;
}

}  // namespace

bool appIDPattern(std::string_view text) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

bool branchPattern(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!isAlnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

Result<LaunchRequest> ParseBranchletURI(std::string_view link) {
    auto parsed = parseURI(unicode::trimSpace(link), "invalid URI: ");
    if (!parsed) return std::unexpected(std::move(parsed).error());
    const ParsedURI& uri = *parsed;

    if (!unicode::equalFold(uri.scheme, "branchlet")) {
        // A scheme is ASCII letters, digits, '+', '-' and '.', which %q
        // writes as they are, and so lower-cased inside the message: a long
        // one is never copied first.
        constexpr std::string_view kHead = "unsupported URI scheme ", kTail = " (expected branchlet://)";
        std::string message = quotedWithinMessage(kHead, {uri.scheme}, kTail);
        const auto shown = message.begin() + static_cast<std::ptrdiff_t>(kHead.size());
        std::transform(shown, message.end() - static_cast<std::ptrdiff_t>(kTail.size()), shown,
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return fail(std::move(message));
    }

    // Only the first two segments can matter, and only their decoded text
    // is ever copied: what the rules keep is short, and a long refused
    // piece is decoded straight into the message that quotes it.
    EscapedText segments[2];
    const std::size_t count = pathSegments(uri.path, segments);
    // A host holds an escape only for a byte outside ASCII: never "run" or
    // an AppID, but decoded all the same (when short enough to be either),
    // so that the rules see its text.
    std::string decodedHost;
    std::string_view host = uri.host;
    if (host.find('%') != std::string_view::npos) {
        if (host.size() <= kShortPiece) decodedHost = hostText(host);
        host = decodedHost;
    }
    std::string appID;
    EscapedText appIDText, pathBranch = segments[1];
    if (count > 0 && unicode::equalLower(host, "run")) {
        appIDText = segments[0];
    } else {
        if (!appIDPattern(host)) return fail("expected branchlet://run/<appid>?branch=<name>");
        appID = host;
        pathBranch = segments[0];
    }
    if (appID.empty()) {
        if (appIDText.raw.size() <= kShortPiece) appID = appIDText.decoded();
        if (!appIDPattern(appID)) return fail(quotedWithinMessage("invalid Steam AppID ", appIDText, ""));
    }

    // Most links have no query: nothing to look up, nothing to clean.
    const bool hasQuery = !uri.rawQuery.empty();
    EscapedText values[2], &branchText = values[0];
    static constexpr std::string_view kKeys[] = {"branch", "args"};
    if (hasQuery) {
        queryTexts(uri.rawQuery, kKeys, values);
        branchText = trimmedText(branchText);
    }
    if (branchText.empty()) branchText = trimmedText(pathBranch);
    std::string branch;
    if (branchText.raw.size() <= kShortPiece) branch = branchText.decoded();
    if (!branchText.empty() && !branchPattern(branch))
        return fail(quotedWithinMessage("invalid branch name ", branchText, " (allowed: letters, numbers, '.', '_', '-')"));

    LaunchRequest request{std::move(appID), std::move(branch), {}, false};
    if (hasQuery) request.Args = sanitized(FormDecoder(values[1]), request.argsCut);
    return request;
}

std::string NormalizeBranch(std::string_view name) {
    std::string_view trimmed = unicode::trimSpace(name);
    if (trimmed.empty() || unicode::equalFold(trimmed, "default")) return "public";
    return std::string(trimmed);
}

std::string BuildSteamRunURI(std::string_view appID, std::string_view args) {
    std::string link = "steam://run/";
    link += appID;
    if (!args.empty()) {
        link += "//";
        link += encodeSteamArgs(args);
        link += '/';
    }
    return link;
}

std::string encodeSteamArgs(std::string_view text) {
    static constexpr char kUpperHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isAlnum(c) || kKeptPunctuation.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kUpperHex[b >> 4]);
            out.push_back(kUpperHex[b & 0xF]);
        }
    }
    return out;
}
