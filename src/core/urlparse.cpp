#include "urlparse.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "byte_runs.h"
#include "text.h"
#include "unicode.h"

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

std::string EscapedText::decoded() const {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const auto [byte, used] = escaped_detail::decodeAt(raw, at, plusIsBlank);
        out.push_back(byte);
        at += used;
    }
    return out;
}

namespace {

bool asciiBlank(char c) { return unicode::isAsciiSpace(static_cast<unsigned char>(c)); }

// The byte that the text's last escape or byte before raw[end] decodes to,
// and where it starts. An escape's two digits are never '%', so a '%' three
// bytes back is always the start of one.
std::pair<char, std::size_t> decodeBefore(const EscapedText& text, std::size_t end) {
    if (end >= 3 && text.raw[end - 3] == '%') return {escaped_detail::decodeAt(text.raw, end - 3, false).first, end - 3};
    return {escaped_detail::decodeAt(text.raw, end - 1, text.plusIsBlank).first, end - 1};
}

// The character of the decoded text that starts at raw[at] (within
// raw[..end]), and where it ends in raw: decoded from its next four bytes,
// which is all that decodeUtf8 would look at in the whole decoded text.
std::pair<unicode::Decoded, std::size_t> characterAt(const EscapedText& text, std::size_t at, std::size_t end) {
    char bytes[4];
    std::size_t ends[4], n = 0;
    for (std::size_t p = at; n < 4 && p < end;) {
        const auto [byte, used] = escaped_detail::decodeAt(text.raw, p, text.plusIsBlank);
        bytes[n] = byte;
        ends[n++] = p += used;
    }
    const unicode::Decoded d = unicode::decodeUtf8({bytes, n}, 0);
    return {d, ends[d.size - 1]};
}

}  // namespace

EscapedText trimmedText(EscapedText text) {
    std::size_t begin = 0, end = text.raw.size();
    // Blanks, '+' and escaped ASCII white space, the usual padding, first.
    while (begin < end) {
        const auto [byte, used] = escaped_detail::decodeAt(text.raw, begin, text.plusIsBlank);
        if (!asciiBlank(byte)) break;
        begin += used;
    }
    while (begin < end) {
        const auto [byte, start] = decodeBefore(text, end);
        if (!asciiBlank(byte)) break;
        end = start;
    }
    // The byte after `end`, if any, is ASCII: no character of the decoded
    // text spans it, so the rest is decoded on its own. Then any other
    // white space at the ends, a character at a time; runs of plain ASCII
    // inside are passed over whole.
    std::size_t last = begin;
    bool leading = true;
    for (std::size_t at = begin; at < end;) {
        const unsigned char c = static_cast<unsigned char>(text.raw[at]);
        if (c < 0x80 && c != '%' && !(text.plusIsBlank && c == '+') && !unicode::isAsciiSpace(c)) {
            leading = false;
            ++at;
            while (at + 8 <= end) {
                const std::uint64_t w = byte_runs::load(text.raw.data() + at);
                if (byte_runs::anyBelow(w, 0x21) || byte_runs::anyHigh(w) || byte_runs::anyEqual(w, '%') ||
                    byte_runs::anyEqual(w, '+'))
                    break;
                at += 8;
            }
            for (; at < end; ++at) {
                const unsigned char next = static_cast<unsigned char>(text.raw[at]);
                if (next >= 0x80 || next == '%' || next == '+' || unicode::isAsciiSpace(next)) break;
            }
            last = at;
            continue;
        }
        const auto [d, after] = characterAt(text, at, end);
        if (!d.valid || !unicode::isWhiteSpace(d.cp)) {
            leading = false;
            last = after;
        } else if (leading) {
            begin = last = after;
        }
        at = after;
    }
    return {text.raw.substr(begin, last - begin), text.plusIsBlank};
}

std::string quotedWithinMessage(std::string_view head, EscapedText text, std::string_view tail) {
    std::string message(head);
    // A piece of a few KiB is decoded whole; a longer one is read in parts
    // for what quoteWithin shows of it: its first and last characters, and
    // how many there are.
    constexpr std::size_t kWholePiece = 4096;
    if (text.raw.size() <= kWholePiece) {
        message += quoteWithin(text.decoded());
    } else {
        std::string start;
        struct Character {
            char bytes[4];
            std::size_t size;
        } last[kShownEnds];
        std::size_t characters = 0;
        text.forEachDecodedPiece([&](std::string_view piece) {
            for (std::size_t i = 0; i < piece.size();) {
                // Past the first characters, a run of ASCII is a run of
                // characters, of which only the last ones are kept.
                std::size_t run = i;
                if (characters >= kShownEnds)
                    while (run + 8 <= piece.size() && !byte_runs::anyHigh(byte_runs::load(piece.data() + run))) run += 8;
                if (run > i) {
                    for (std::size_t k = run - std::min(run - i, kShownEnds); k < run; ++k)
                        last[(characters + k - i) % kShownEnds] = {{piece[k]}, 1};
                    characters += run - i;
                    i = run;
                    continue;
                }
                const unicode::Decoded d = unicode::decodeUtf8(piece, i);
                if (characters < kShownEnds) start.append(piece.substr(i, d.size));
                Character& c = last[characters++ % kShownEnds];
                std::copy_n(piece.data() + i, d.size, c.bytes);
                c.size = d.size;
                i += d.size;
            }
        });
        std::string end;
        for (std::size_t n = characters - std::min(characters, kShownEnds); n < characters; ++n)
            end.append(last[n % kShownEnds].bytes, last[n % kShownEnds].size);
        message += shownEndsWithin(start, end, characters, kShownValueWidth, quote);
    }
    message += tail;
    return message;
}

std::size_t pathSegments(std::string_view path, std::span<EscapedText> out) {
    std::size_t found = 0, begin = 0;
    for (std::size_t at = 0; at <= path.size() && found < out.size();) {
        std::size_t next = at + 1;
        bool separator = at == path.size() || path[at] == '/';
        if (!separator && path[at] == '%') {
            separator = escapedByte(path, at) == '/';  // parseURI has checked every escape
            next = at + 3;
        }
        if (separator) {
            if (at > begin) out[found++] = {path.substr(begin, at - begin), false};
            begin = next;
        }
        at = next;
    }
    return found;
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

namespace {

// The bytes that end a run rawQueryValues passes over whole.
constexpr auto kQuerySpecial = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : {'&', ';', '=', '%'}) special[c] = true;
    return special;
}();

}  // namespace

void queryTexts(std::string_view query, std::span<const std::string_view> keys, std::span<EscapedText> out) {
    std::size_t left = keys.size();
    std::array<bool, 4> found{};
    for (std::size_t begin = 0; begin < query.size() && left > 0;) {
        // One pass over the piece: where its first '=' is, and whether it
        // holds a ';' or a malformed escape (in its key or its value alike:
        // an escape never spans the '=', which is no hex digit).
        std::size_t end = begin, eq = std::string_view::npos;
        bool skip = false;
        while (end < query.size()) {
            while (end < query.size() && !kQuerySpecial[static_cast<unsigned char>(query[end])]) ++end;
            if (end == query.size()) break;
            const char c = query[end];
            if (c == '&') break;
            if (c == ';') {
                skip = true;
            } else if (c == '=') {
                if (eq == std::string_view::npos) eq = end;
            } else if (badEscape(query, end)) {
                skip = true;
            } else {
                end += 2;  // two hex digits: no '&', ';' or '='
            }
            ++end;
        }
        const std::string_view piece = query.substr(begin, end - begin);
        const std::size_t split = eq == std::string_view::npos ? piece.size() : eq - begin;
        begin = end + 1;
        if (skip || piece.empty()) continue;
        const std::string_view k = piece.substr(0, split);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (found[i] || !decodesTo(k, keys[i])) continue;
            found[i] = true;
            --left;
            out[i] = {split < piece.size() ? piece.substr(split + 1) : std::string_view(), true};
        }
    }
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

void FormDecoder::skipBlanksAndNuls() {
    while (pos_ < raw_.size()) {
        const auto [byte, used] = escaped_detail::decodeAt(raw_, pos_, true);
        if (byte != '\0' && !asciiBlank(byte)) return;
        pos_ += used;
    }
}
