#include "uri.h"

#include <algorithm>
#include <cstring>

#include "text.h"
#include "unicode.h"
#include "urlparse.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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
    for (unicode::Decoded d = in.peek(); d.size != 0 && !cut; d = in.peek()) {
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

    if (!unicode::equalFold(uri.scheme, "branchlet"))
        return fail("unsupported URI scheme " + quoteWithin(unicode::toLower(uri.scheme)) + " (expected branchlet://)");

    // Only the first two segments can matter; the rest of the path is
    // never copied.
    std::string segments[2];
    const std::size_t count = pathSegments(uri.path, segments);
    // A host holds an escape only for a byte outside ASCII: never "run" or
    // an AppID, but decoded all the same, so that the rules see its text.
    std::string decodedHost;
    const std::string_view host =
        uri.host.find('%') == std::string_view::npos ? uri.host : (decodedHost = hostText(uri.host));
    std::string appID, &pathBranch = segments[1];
    if (count > 0 && unicode::equalLower(host, "run")) {
        appID = std::move(segments[0]);
    } else {
        if (!appIDPattern(host)) return fail("expected branchlet://run/<appid>?branch=<name>");
        appID = host;
        pathBranch = std::move(segments[0]);
    }
    if (!appIDPattern(appID)) return fail("invalid Steam AppID " + quoteWithin(appID));

    // Most links have no query: nothing to look up, nothing to clean.
    const bool hasQuery = !uri.rawQuery.empty();
    std::string branch;
    if (hasQuery) branch = unicode::trimSpace(queryValue(uri.rawQuery, "branch"));
    if (branch.empty()) branch = unicode::trimSpace(pathBranch);
    if (!branch.empty() && !branchPattern(branch))
        return fail("invalid branch name " + quoteWithin(branch) + " (allowed: letters, numbers, '.', '_', '-')");

    LaunchRequest request{std::move(appID), std::move(branch), {}, false};
    if (hasQuery) request.Args = sanitized(FormDecoder(rawQueryValue(uri.rawQuery, "args")), request.argsCut);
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
