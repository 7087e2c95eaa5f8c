#include "text.h"

#include <vector>

#include "unicode.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, std::uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the drive or share prefix of a path.
std::size_t volumeLength(std::string_view p) {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return 2;
    // \\host\share: two separators, a host, one separator, a share.
    if (p.size() >= 5 && isSeparator(p[0]) && isSeparator(p[1]) && !isSeparator(p[2])) {
        std::size_t host = 2;
        while (host < p.size() && !isSeparator(p[host])) ++host;
        if (host + 1 < p.size() && !isSeparator(p[host + 1])) {
            std::size_t share = host + 1;
            while (share < p.size() && !isSeparator(p[share])) ++share;
            return share;
        }
    }
    return 0;
}

// One character as %q writes it: itself when printable, else an escape.
// `quoteMark` says whether '"' is escaped (it delimits the quoted text).
void appendEscaped(std::string& out, const unicode::Decoded& d, bool quoteMark) {
    if (!d.valid) {
        out += "\\x";
        appendHex(out, d.cp, 2);
        return;
    }
    const char32_t c = d.cp;
    switch (c) {
        case '"':
            out += quoteMark ? "\\\"" : "\"";
            return;
        case '\\': out += "\\\\"; return;
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\v': out += "\\v"; return;
        default: break;
    }
    if (unicode::isPrintable(c)) {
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

// One character as the questions show it: printable ASCII as it is (a
// backslash doubled), every other character as the escape %q writes for it.
void appendShown(std::string& out, const unicode::Decoded& d) {
    if (d.valid && d.cp >= 0x80) {
        // Printable or not: a letter of another script may read as an ASCII
        // one, reorder its neighbours or draw as nothing.
        out += d.cp < 0x10000 ? "\\u" : "\\U";
        appendHex(out, d.cp, d.cp < 0x10000 ? 4 : 8);
        return;
    }
    appendEscaped(out, d, false);
}

// Characters of `piece` as the box draws them: an escape counts each of its
// characters, a printable character counts one.
std::size_t displayWidth(std::string_view piece) {
    std::size_t n = 0;
    for (unsigned char b : piece) n += (b & 0xC0) != 0x80;
    return n;
}

// How many bytes appendEscaped writes for `d`.
std::size_t escapedLength(const unicode::Decoded& d, bool quoteMark) {
    if (!d.valid) return 4;
    switch (d.cp) {
        case '"': return quoteMark ? 2 : 1;
        case '\\': case '\a': case '\b': case '\f': case '\n': case '\r': case '\t': case '\v': return 2;
        default: break;
    }
    if (unicode::isPrintable(d.cp)) return d.size;
    if (d.cp < 0x20 || d.cp == 0x7F) return 4;
    return d.cp < 0x10000 ? 6 : 10;
}

// Printable ASCII that %q writes as it is.
bool plainInQuote(char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// Calls plain(run) for each run of plain bytes and escaped(d) for each
// character between them.
template <typename Plain, typename Escaped>
void forEachQuoted(std::string_view text, Plain plain, Escaped escaped) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && plainInQuote(text[end])) ++end;
        if (end > i) plain(text.substr(i, end - i));
        if (end == text.size()) break;
        const unicode::Decoded d = unicode::decodeUtf8(text, end);
        escaped(d);
        i = end + d.size;
    }
}

// Room left in a quoted text for the message that usually frames it, so
// that a long one is never copied to grow.
constexpr std::size_t kQuoteFrame = 64;

}  // namespace

std::string quote(std::string_view text) {
    std::size_t size = 2;
    forEachQuoted(
        text, [&](std::string_view run) { size += run.size(); },
        [&](const unicode::Decoded& d) { size += escapedLength(d, true); });
    std::string out;
    out.reserve(size + kQuoteFrame);
    out += '"';
    forEachQuoted(
        text, [&](std::string_view run) { out += run; }, [&](const unicode::Decoded& d) { appendEscaped(out, d, true); });
    out += '"';
    return out;
}

std::string displayText(std::string_view text) {
    std::string out, piece;
    std::size_t column = 0;
    auto put = [&](std::string_view shown) {
        if (column > 0 && column + displayWidth(shown) > kDisplayLineWidth) {
            out += '\n';
            column = 0;
        }
        out += shown;
        column += displayWidth(shown);
    };
    // The piece that stands for the character at `at`; its size in `text`.
    auto pieceAt = [&](std::size_t at) {
        const unicode::Decoded d = unicode::decodeUtf8(text, at);
        piece.clear();
        appendShown(piece, d);
        return d.size;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != ' ') {
            i += pieceAt(i);
            put(piece);
            continue;
        }
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == ' ') ++run;
        i += run;
        if (run > 1) {
            // In a run every blank is counted out.
            while (run-- > 0) put("\\x20");
            continue;
        }
        // A lone blank at either end of a line would vanish into the break.
        bool atEdge = column == 0 || i == text.size();
        if (!atEdge) {
            pieceAt(i);
            atEdge = column + 1 + displayWidth(piece) > kDisplayLineWidth;
        }
        put(atEdge ? "\\x20" : " ");
    }
    return out;
}

std::size_t displayLineCount(std::string_view text) {
    const std::string shown = displayText(text);
    if (shown.empty()) return 0;
    std::size_t lines = 1;
    for (char c : shown) lines += c == '\n';
    return lines;
}

std::string hex(std::uint64_t value) {
    std::string out;
    do {
        out.insert(out.begin(), kHexDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}

std::optional<std::u16string> toUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unicode::Decoded d = unicode::decodeUtf8(text, i);
        i += d.size;
        const char32_t c = d.valid ? d.cp : 0xFFFD;
        if (c == 0) return std::nullopt;
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        unicode::appendUtf8(out, c);
    }
    return out;
}

std::string cleanWindowsPath(std::string_view path) {
    const std::size_t volLen = volumeLength(path);
    std::string out(path.substr(0, volLen));
    for (char& c : out)
        if (c == '/') c = '\\';
    std::string_view rest = path.substr(volLen);
    const bool rooted = !rest.empty() && isSeparator(rest[0]);

    std::vector<std::string_view> elements;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && isSeparator(rest[i])) ++i;
        std::size_t start = i;
        while (i < rest.size() && !isSeparator(rest[i])) ++i;
        std::string_view element = rest.substr(start, i - start);
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            if (!elements.empty() && elements.back() != "..")
                elements.pop_back();
            else if (!rooted)
                elements.push_back(element);  // a relative path may climb; a rooted one cannot
            continue;
        }
        elements.push_back(element);
    }

    if (rooted) out += '\\';
    for (std::size_t k = 0; k < elements.size(); ++k) {
        if (k) out += '\\';
        out += elements[k];
    }
    if (out.empty()) return ".";
    return out;
}

bool isAbsoluteWindowsPath(std::string_view path) {
    const std::size_t volume = volumeLength(path);
    // A drive is absolute only with its root; a share always is.
    if (volume == 2) return path.size() > 2 && isSeparator(path[2]);
    return volume > 0;
}

bool sameWindowsPath(std::string_view a, std::string_view b) {
    return unicode::equalFold(cleanWindowsPath(a), cleanWindowsPath(b));
}
