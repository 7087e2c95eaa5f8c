// The link parser as first written: straightforward and table-driven (every
// character through the Unicode tables, the whole link decoded, every query
// piece kept), the yardstick that the fast parser must match exactly.
#include "link_reference.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "text.h"
#include "unicode.h"

namespace reference {

namespace {

// A value in a message, cut as the program cuts it for a box (the cut is
// not what this parser is the yardstick of).
std::string within(std::string_view text) { return shownWithin(text, kShownValueWidth, quote); }

}  // namespace

// Puts the text in double quotes and keeps printable characters as they are. The rest become
// escapes, so control characters and broken UTF-8 stay visible in a message.
std::string quote(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    // Writes a fixed number of digits, highest first, with leading zeros: 0x0B in two digits is
    // "0b". Higher bits that do not fit are left out.
    auto appendHex = [](std::string& out, std::uint32_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
    };
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unicode::Decoded d = unicode::decodeUtf8(text, i);
        // The index moves on before the checks, so that each continue below still makes progress.
        i += d.size;
        const char32_t c = d.cp;
        // Bytes that are not valid UTF-8 are shown as \x and two digits, never as a character.
        if (!d.valid) {
            out += "\\x";
            appendHex(out, c, 2);
            continue;
        }
        // These must come before the printable test: the quote and the backslash are printable and
        // would otherwise go out unescaped, making the end of the quoted text ambiguous. The
        // continue belongs to the for loop, not to the switch.
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\a': out += "\\a"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\v': out += "\\v"; continue;
            default: break;
        }
        if (unicode::tables::isPrintable(c)) {
            unicode::appendUtf8(out, c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            appendHex(out, c, 2);
        } else if (c < 0x10000) {
            out += "\\u";
            appendHex(out, c, 4);
        } else {
            out += "\\U";
            appendHex(out, c, 8);
        }
    }
    out += '"';
    return out;
}

// Returns a view into the given text, so the caller's string must outlive it. Broken UTF-8 counts
// as text, not as space, and stops the trimming.
std::string_view trimSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        unicode::Decoded d = unicode::decodeUtf8(text, begin);
        if (!d.valid || !unicode::tables::isWhiteSpace(d.cp)) break;
        begin += d.size;
    }
    // Scans forward and moves the end past each character that is no space. For " a b " begin is 1
    // and end goes to 2, then 4, giving "a b". Text of spaces alone leaves end at begin, so the
    // result is empty.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        unicode::Decoded d = unicode::decodeUtf8(text, i);
        i += d.size;
        if (!d.valid || !unicode::tables::isWhiteSpace(d.cp)) end = i;
    }
    return text.substr(begin, end - begin);
}

// Works on code points, so the result may differ in byte length from the input. Bytes that do not
// decode are copied unchanged.
std::string toLower(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unicode::Decoded d = unicode::decodeUtf8(text, i);
        if (d.valid)
            unicode::appendUtf8(out, unicode::tables::simpleLowerCase(d.cp));
        else
            out.push_back(text[i]);
        i += d.size;
    }
    return out;
}

// Each side has its own index because characters that fold alike can differ in length: the Kelvin
// sign takes three bytes and matches the one-byte k.
bool equalFold(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unicode::Decoded da = unicode::decodeUtf8(a, i), db = unicode::decodeUtf8(b, j);
        // A broken byte never equals a real character; two broken bytes are compared as they are,
        // without folding.
        if (da.valid != db.valid) return false;
        if (da.valid ? unicode::tables::simpleCaseFold(da.cp) != unicode::tables::simpleCaseFold(db.cp) : a[i] != b[j])
            return false;
        i += da.size;
        j += db.size;
    }
    // Both must be used up, or a mere prefix such as "branch" would match "branchlet".
    return i == a.size() && j == b.size();
}

namespace {

// The query stays escaped because it must be split at '&' and '=' before decoding; an escaped %26
// would otherwise split a value. The host, path and fragment are stored decoded.
struct ParsedURI {
    std::string scheme, host, path, rawQuery, fragment;
};
using QueryValues = std::vector<std::pair<std::string, std::string>>;


#include <cstdint>
#include <optional>


bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Path and fragment have no rules of their own in unescape: their escapes are decoded and the
// other characters kept, '+' included.
enum class Mode { path, fragment, host, userinfo, query };

// Decodes %XX escapes. In a query '+' means a space. In the host only
// escapes of non-ASCII bytes (and %25) are allowed, and reserved ASCII
// characters outside RFC 3986's reg-name set make the host invalid.
std::optional<std::string> unescape(std::string_view s, Mode mode, std::string* reason) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // Two hex digits must follow: "%4" at the end has i + 2 equal to the size and fails.
            // The reason may be null, as it is for queries, where the caller needs only the
            // failure.
            if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) {
                if (reason) *reason = "invalid URL escape " + quote(s.substr(i, std::min<std::size_t>(3, s.size() - i)));
                return std::nullopt;
            }
            const int value = hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]);
            // In a host %41 is refused although it decodes to 'A', while %C3 and %25 pass.
            if (mode == Mode::host && value < 0x80 && value != '%') {
                if (reason) *reason = "invalid URL escape " + quote(s.substr(i, 3));
                return std::nullopt;
            }
            out.push_back(static_cast<char>(value));
            // Skips the two digits; the loop steps over the '%'. Decoded bytes are not looked at
            // again, so "%2541" becomes "%41" and not "A".
            i += 2;
            continue;
        }
        if (c == '+' && mode == Mode::query) {
            out.push_back(' ');
            continue;
        }
        // Brackets and the colon are allowed because the host arrives here with its port and any
        // IP literal brackets still on it.
        if (mode == Mode::host && static_cast<unsigned char>(c) < 0x80) {
            static constexpr std::string_view kHostChars = "-._~!$&'()*+,;=:[]";
            if (!isAlpha(c) && !isDigit(c) && kHostChars.find(c) == std::string_view::npos) {
                if (reason) *reason = "invalid character " + quote(std::string_view(&c, 1)) + " in host name";
                return std::nullopt;
            }
        }
        // Unlike the host, this refuses raw non-ASCII bytes as well, since they are neither
        // letters, digits nor in the list.
        if (mode == Mode::userinfo) {
            static constexpr std::string_view kUserChars = "-._~!$&'()*+,;=:";
            if (!isAlpha(c) && !isDigit(c) && kUserChars.find(c) == std::string_view::npos) {
                if (reason) *reason = "invalid userinfo";
                return std::nullopt;
            }
        }
        out.push_back(c);
    }
    return out;
}

// ":" followed by digits only, or nothing.
bool validOptionalPort(std::string_view port) {
    // A lone ":" is valid too, as the digit loop then has nothing to check.
    if (port.empty()) return true;
    if (port[0] != ':') return false;
    for (char c : port.substr(1))
        if (!isDigit(c)) return false;
    return true;
}

// The result keeps the port, so "run:80" stays "run:80" and does not count as "run" later. The
// reason must not be null here: it is written without a check.
std::optional<std::string> parseHost(std::string_view host, std::string* reason) {
    if (!host.empty() && host[0] == '[') {
        // IP literal: everything up to the closing bracket, then an optional port.
        const std::size_t close = host.rfind(']');
        if (close == std::string_view::npos) {
            *reason = "missing ']' in host";
            return std::nullopt;
        }
        if (!validOptionalPort(host.substr(close + 1))) {
            *reason = "invalid port " + within(host.substr(close + 1)) + " after host";
            return std::nullopt;
        }
    } else if (std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        // Only the last colon starts the port; earlier ones pass as host characters.
        if (!validOptionalPort(host.substr(colon))) {
            *reason = "invalid port " + within(host.substr(colon)) + " after host";
            return std::nullopt;
        }
    }
    return unescape(host, Mode::host, reason);
}

Result<ParsedURI> parseURI(std::string_view text) {
    auto failure = [&](std::string_view reason) { return fail("parse " + within(text) + ": " + std::string(reason)); };

    // This sees the raw link only. An escaped %0A passes here and, in the arguments, is turned
    // into a space by sanitizeArgs.
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return failure("invalid control character in URL");
    }

    ParsedURI uri;
    std::string reason;
    std::string_view rest = text;

    // The fragment goes first, so that a '?' behind the '#' is not taken for a query.
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        auto fragment = unescape(rest.substr(hash + 1), Mode::fragment, &reason);
        if (!fragment) return failure(reason);
        uri.fragment = std::move(*fragment);
        rest = rest.substr(0, hash);
    }

    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), ended by ':'.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (isAlpha(c)) continue;
        if (isDigit(c) || c == '+' || c == '-' || c == '.') {
            // A scheme cannot start with a digit or sign, so the text is left whole and the scheme
            // empty.
            if (i == 0) break;
            continue;
        }
        if (c == ':') {
            if (i == 0) return failure("missing protocol scheme");
            uri.scheme = std::string(rest.substr(0, i));
            for (char& s : uri.scheme)
                if (s >= 'A' && s <= 'Z') s = static_cast<char>(s - 'A' + 'a');
            // Changing the text being looped over is harmless because the break below ends the
            // loop at once.
            rest = rest.substr(i + 1);
        }
        break;
    }

    if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
        uri.rawQuery = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }

    if (!rest.starts_with('/') && uri.scheme.empty()) {
        // A relative reference whose first segment holds ':' would read as a scheme.
        if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos)
            return failure("first path segment in URL cannot contain colon");
    }

    // With a scheme, "///x" has an empty authority and the path "/x"; without one, three slashes
    // are all path.
    if (rest.starts_with("//") && (!uri.scheme.empty() || !rest.starts_with("///"))) {
        std::string_view authority = rest.substr(2);
        // Without a slash after the authority, the path stays empty.
        rest = {};
        if (std::size_t slash = authority.find('/'); slash != std::string_view::npos) {
            rest = authority.substr(slash);
            authority = authority.substr(0, slash);
        }
        std::string_view hostPart = authority;
        // The last '@' ends the userinfo, which is checked and then dropped. An earlier '@' lands
        // inside it and is refused there.
        if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            if (!unescape(authority.substr(0, at), Mode::userinfo, &reason)) return failure(reason);
            hostPart = authority.substr(at + 1);
        }
        auto host = parseHost(hostPart, &reason);
        if (!host) return failure(reason);
        uri.host = std::move(*host);
    }

    // The path is decoded before ParseBranchletURI splits it, so an escaped %2F separates segments
    // like a plain slash.
    auto path = unescape(rest, Mode::path, &reason);
    if (!path) return failure(reason);
    uri.path = std::move(*path);
    return uri;
}

// A query never fails the link: empty pieces, pieces with ';' and pieces with a bad escape are
// left out. Order and duplicates are kept.
QueryValues parseQuery(std::string_view query) {
    QueryValues values;
    while (!query.empty()) {
        std::string_view piece = query;
        if (std::size_t amp = query.find('&'); amp != std::string_view::npos) {
            piece = query.substr(0, amp);
            query = query.substr(amp + 1);
        } else {
            query = {};
        }
        if (piece.empty() || piece.find(';') != std::string_view::npos) continue;
        std::string_view key = piece, value;
        // Splits at the first '=', so "args=-x=1" has the value "-x=1". A piece without '=' is a
        // key with an empty value.
        if (std::size_t eq = piece.find('='); eq != std::string_view::npos) {
            key = piece.substr(0, eq);
            value = piece.substr(eq + 1);
        }
        auto k = unescape(key, Mode::query, nullptr);
        auto v = unescape(value, Mode::query, nullptr);
        if (!k || !v) continue;
        values.emplace_back(std::move(*k), std::move(*v));
    }
    return values;
}

// The first of several equal keys wins. A missing key gives the same empty string as an empty
// value.
std::string queryValue(const QueryValues& values, std::string_view key) {
    for (const auto& [k, v] : values)
        if (k == key) return v;
    return {};
}

bool appIDPattern(std::string_view text) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

// Letters and digits are ASCII only, so the limit of 64 bytes is also one of 64 characters.
bool branchPattern(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!isAlpha(c) && !isDigit(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// Line breaks become spaces, one for each character, so "\r\n" gives two; zero bytes are dropped.
// Trimming comes before the length check, so outer spaces do not use up the limit, and cut tells
// the caller that the end was lost.
std::string sanitizeArgs(std::string_view text, bool& cut) {
    std::string cleaned;
    for (char c : text) {
        if (c == '\r' || c == '\n')
            cleaned.push_back(' ');
        else if (c != '\0')
            cleaned.push_back(c);
    }
    std::string out(trimSpace(cleaned));
    cut = out.size() > kMaxArgsBytes;
    if (cut) out.resize(kMaxArgsBytes);
    return out;
}

// Empty pieces vanish, so "/570//beta/" gives "570" and "beta", and a doubled or trailing slash
// does not shift the branch.
std::vector<std::string> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}  // namespace

Result<LaunchRequest> ParseBranchletURI(std::string_view link) {
    auto parsed = parseURI(trimSpace(link));
    if (!parsed) return fail("invalid URI: " + parsed.error().message);
    const ParsedURI& uri = *parsed;

    if (!equalFold(uri.scheme, "branchlet"))
        return fail("unsupported URI scheme " + within(uri.scheme) + " (expected branchlet://)");

    const std::vector<std::string> segments = splitNonEmpty(uri.path, '/');
    std::string appID, pathBranch;
    if (toLower(uri.host) == "run" && !segments.empty()) {
        appID = segments[0];
        if (segments.size() > 1) pathBranch = segments[1];
    } else {
        if (!appIDPattern(uri.host)) return fail("expected branchlet://run/<appid>?branch=<name>");
        appID = uri.host;
        if (!segments.empty()) pathBranch = segments[0];
    }
    if (!appIDPattern(appID)) return fail("invalid Steam AppID " + within(appID));

    const QueryValues query = parseQuery(uri.rawQuery);
    // The copy into a string is needed: trimSpace gives a view into queryValue's temporary, which
    // is gone after this statement.
    std::string branch(trimSpace(queryValue(query, "branch")));
    // A branch in the query wins over one in the path; a missing or blank one falls back to the
    // path.
    if (branch.empty()) branch = trimSpace(pathBranch);
    // Empty means that no branch was requested, so it skips the pattern, which would refuse it.
    if (!branch.empty() && !branchPattern(branch))
        return fail("invalid branch name " + within(branch) + " (allowed: letters, numbers, '.', '_', '-')");

    // appID and branch are moved from here, after their last use in a check or message. The false
    // is a placeholder that sanitizeArgs overwrites.
    LaunchRequest request{std::move(appID), std::move(branch), {}, false};
    request.Args = sanitizeArgs(queryValue(query, "args"), request.argsCut);
    return request;
}

}  // namespace reference
