#include "urlparse.h"

#include <cstdint>
#include <cstring>

#include "text.h"

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' at s[i] that is not followed by two hex digits.
bool badEscape(std::string_view s, std::size_t i) {
    return i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0;
}
char escapedByte(std::string_view s, std::size_t i) {
    return static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
}
std::string escapeReason(std::string_view s, std::size_t i) {
    return "invalid URL escape " + quote(s.substr(i, std::min<std::size_t>(3, s.size() - i)));
}

// Path and fragment: only the escapes can be wrong.
bool checkEscapes(std::string_view s, std::string* reason) {
    for (std::size_t i = s.find('%'); i != std::string_view::npos; i = s.find('%', i + 3)) {
        if (badEscape(s, i)) {
            *reason = escapeReason(s, i);
            return false;
        }
    }
    return true;
}

// RFC 3986's userinfo: unreserved, sub-delims, ':' and escapes, and no
// other byte, whether ASCII or not.
bool checkUserinfo(std::string_view s, std::string* reason) {
    static constexpr std::string_view kUserChars = "-._~!$&'()*+,;=:";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            if (badEscape(s, i)) {
                *reason = escapeReason(s, i);
                return false;
            }
            i += 2;
        } else if (!isAlpha(c) && !isDigit(c) && kUserChars.find(c) == std::string_view::npos) {
            *reason = "invalid userinfo";
            return false;
        }
    }
    return true;
}

// Only escapes of non-ASCII bytes (and %25) are allowed in a host, and
// reserved ASCII characters outside RFC 3986's reg-name set make it invalid.
bool checkHost(std::string_view s, std::string* reason) {
    static constexpr std::string_view kHostChars = "-._~!$&'()*+,;=:[]";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            if (badEscape(s, i)) {
                *reason = escapeReason(s, i);
                return false;
            }
            const char value = escapedByte(s, i);
            if (static_cast<unsigned char>(value) < 0x80 && value != '%') {
                *reason = "invalid URL escape " + quote(s.substr(i, 3));
                return false;
            }
            i += 2;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x80 && !isAlpha(c) && !isDigit(c) &&
            kHostChars.find(c) == std::string_view::npos) {
            *reason = "invalid character " + quote(std::string_view(&c, 1)) + " in host name";
            return false;
        }
    }
    return true;
}

// ":" followed by digits only, or nothing.
bool validOptionalPort(std::string_view port) {
    if (port.empty()) return true;
    if (port[0] != ':') return false;
    for (char c : port.substr(1))
        if (!isDigit(c)) return false;
    return true;
}

bool parseHost(std::string_view host, std::string* reason) {
    if (!host.empty() && host[0] == '[') {
        // IP literal: everything up to the closing bracket, then an optional port.
        const std::size_t close = host.rfind(']');
        if (close == std::string_view::npos) {
            *reason = "missing ']' in host";
            return false;
        }
        if (!validOptionalPort(host.substr(close + 1))) {
            *reason = "invalid port " + quoteWithin(host.substr(close + 1)) + " after host";
            return false;
        }
    } else if (std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        if (!validOptionalPort(host.substr(colon))) {
            *reason = "invalid port " + quoteWithin(host.substr(colon)) + " after host";
            return false;
        }
    }
    return checkHost(host, reason);
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Whether any byte is an ASCII control character, eight bytes at a time:
// a byte below 0x20 or equal to 0x7F sets its high bit in `hit`.
bool hasControl(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const std::uint64_t del = x ^ (ones * 0x7F);
        const std::uint64_t hit = ((x - ones * 0x20) & ~x) | ((del - ones) & ~del);
        if (hit & highs) return true;
    }
    for (; i < text.size(); ++i)
        if (isControl(static_cast<unsigned char>(text[i]))) return true;
    return false;
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), ended by ':'. Moves
// a scheme from the start of `rest` into `uri`; a text that does not start
// with one is left as it is. False for a ':' with no scheme before it.
bool takeScheme(std::string_view& rest, ParsedURI& uri) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (isAlpha(c)) continue;
        if (isDigit(c) || c == '+' || c == '-' || c == '.') {
            if (i == 0) break;
            continue;
        }
        if (c == ':') {
            if (i == 0) return false;
            uri.scheme = rest.substr(0, i);
            rest = rest.substr(i + 1);
        }
        break;
    }
    return true;
}

// Moves the authority after the "//" that `rest` starts with into `uri`,
// leaving the path in `rest`; the user information is checked and dropped.
bool takeAuthority(std::string_view& rest, ParsedURI& uri, std::string* reason) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (std::size_t slash = authority.find('/'); slash != std::string_view::npos) {
        rest = authority.substr(slash);
        authority = authority.substr(0, slash);
    }
    std::string_view hostPart = authority;
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        if (!checkUserinfo(authority.substr(0, at), reason)) return false;
        hostPart = authority.substr(at + 1);
    }
    if (!parseHost(hostPart, reason)) return false;
    uri.host = hostPart;
    return true;
}

}  // namespace

Result<ParsedURI> parseURI(std::string_view text, std::string_view errorPrefix) {
    auto failure = [&](std::string_view reason) {
        // Built in the quoted text's own buffer.
        std::string message = quoteWithin(text);
        message.insert(0, "parse ");
        message.insert(0, errorPrefix);
        message += ": ";
        message += reason;
        return fail(std::move(message));
    };

    if (hasControl(text)) return failure("invalid control character in URL");

    ParsedURI uri;
    std::string reason;
    std::string_view rest = text;

    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        if (!checkEscapes(rest.substr(hash + 1), &reason)) return failure(reason);
        rest = rest.substr(0, hash);
    }

    if (!takeScheme(rest, uri)) return failure("missing protocol scheme");

    if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
        uri.rawQuery = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }

    if (!rest.starts_with('/') && uri.scheme.empty()) {
        // A relative reference whose first segment holds ':' would read as a scheme.
        if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos)
            return failure("first path segment in URL cannot contain colon");
    }

    if (rest.starts_with("//") && (!uri.scheme.empty() || !rest.starts_with("///"))) {
        if (!takeAuthority(rest, uri, &reason)) return failure(reason);
    }

    if (!checkEscapes(rest, &reason)) return failure(reason);
    uri.path = rest;
    return uri;
}

std::string hostText(std::string_view host) {
    std::string out;
    out.reserve(host.size());
    for (std::size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '%') {
            out.push_back(escapedByte(host, i));  // parseURI has checked every escape
            i += 2;
        } else {
            out.push_back(host[i]);
        }
    }
    return out;
}

std::size_t pathSegments(std::string_view path, std::span<std::string> out) {
    std::size_t found = 0;
    if (out.empty()) return 0;
    std::string* segment = &out[0];
    segment->clear();
    for (std::size_t i = 0; i < path.size();) {
        // Plain bytes up to the next escape or separator, in one piece.
        std::size_t plain = i;
        while (plain < path.size() && path[plain] != '%' && path[plain] != '/') ++plain;
        segment->append(path.substr(i, plain - i));
        if (plain == path.size()) break;
        char c = '/';
        if (path[plain] == '%') {
            c = escapedByte(path, plain);  // parseURI has checked every escape
            i = plain + 3;
        } else {
            i = plain + 1;
        }
        if (c != '/') {
            segment->push_back(c);
        } else if (!segment->empty()) {
            if (++found == out.size()) return found;
            segment = &out[found];
            segment->clear();
        }
    }
    return found + !segment->empty();
}

namespace {

// A key or value of a well-formed query piece, decoded byte by byte.
template <typename Sink>
void decodeForm(std::string_view raw, Sink sink) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%') {
            sink(escapedByte(raw, i));
            i += 2;
        } else {
            sink(raw[i] == '+' ? ' ' : raw[i]);
        }
    }
}

bool decodesTo(std::string_view raw, std::string_view text) {
    // Each decoded byte is written with one to three bytes.
    if (raw.size() < text.size() || raw.size() > 3 * text.size()) return false;
    std::size_t n = 0;
    bool same = true;
    decodeForm(raw, [&](char c) { same = same && n < text.size() && text[n] == c, ++n; });
    return same && n == text.size();
}

}  // namespace

std::string_view rawQueryValue(std::string_view query, std::string_view key) {
    for (std::size_t begin = 0; begin < query.size();) {
        // One pass over the piece: where its first '=' is, and whether it
        // holds a ';' or a malformed escape (in its key or its value alike:
        // an escape never spans the '=', which is no hex digit).
        std::size_t end = begin, eq = std::string_view::npos;
        bool skip = false;
        for (; end < query.size() && query[end] != '&'; ++end) {
            const char c = query[end];
            if (c == ';') {
                skip = true;
            } else if (c == '=') {
                if (eq == std::string_view::npos) eq = end;
            } else if (c == '%') {
                if (badEscape(query, end)) skip = true;
                else end += 2;  // two hex digits: no '&', ';' or '='
            }
        }
        const std::string_view piece = query.substr(begin, end - begin);
        const std::size_t split = eq == std::string_view::npos ? piece.size() : eq - begin;
        begin = end + 1;
        if (skip || piece.empty()) continue;
        const std::string_view k = piece.substr(0, split);
        if (!decodesTo(k, key)) continue;
        return split < piece.size() ? piece.substr(split + 1) : std::string_view();
    }
    return {};
}

std::string queryValue(std::string_view query, std::string_view key) {
    const std::string_view raw = rawQueryValue(query, key);
    std::string value;
    value.reserve(raw.size());
    decodeForm(raw, [&](char c) { value.push_back(c); });
    return value;
}

char FormDecoder::next() {
    const std::size_t at = pos_;
    if (raw_[at] != '%') {
        ++pos_;
        return raw_[at] == '+' ? ' ' : raw_[at];
    }
    pos_ += 3;
    return escapedByte(raw_, at);  // rawQueryValue's pieces hold well-formed escapes only
}
