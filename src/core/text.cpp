/*
 * Turns text of unknown content into what a message or a console can show, and converts between
 * UTF-8 and UTF-16. The walks over UTF-8 go character by character through unicode::decodeUtf8,
 * which gives a malformed byte the size 1, so they move forward on any input. appendQuoted settles
 * how one character is written; quote and consoleText build on it. quoteWithin hands quote to
 * shownWithin, which leaves out the middle of a long text through shownEndsWithin. The functions
 * share no state.
 */
#include "text.h"

#include <algorithm>

#include "unicode.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes exactly `digits` digits, highest first, so short values are zero-padded: 0x1b with 4
// digits is taken at shifts 12, 8, 4 and 0 and gives 001b. Bits above those digits are dropped.
void appendHex(std::string& out, std::uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

}  // namespace

void appendQuoted(std::string& out, const unicode::Decoded& d, bool quoteMark) {
    // For a malformed sequence `cp` holds the raw byte. It has to be caught first: a stray byte
    // 0xE9 would otherwise be taken for the character U+00E9.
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
    if (unicode::isPrintable(c))
        unicode::appendUtf8(out, c);
    else
        appendCodePointEscape(out, c);
}

void appendCodePointEscape(std::string& out, char32_t c) {
    if (c < 0x20 || c == 0x7F) {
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

namespace {

// How many bytes appendQuoted writes for `d`.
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
    // For ab"c the calls are plain(ab), escaped("), plain(c). Printable characters beyond ASCII
    // also go to `escaped`, since only ASCII can be judged by a single byte.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && plainInQuote(text[end])) ++end;
        if (end > i) plain(text.substr(i, end - i));
        // decodeUtf8 reads the byte at its position, so it must not be called at the end of the
        // text.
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

std::size_t utf8SafeCut(std::string_view bytes) {
    const std::size_t n = bytes.size();
    // An unfinished character has at most three of its four bytes, so a lead byte further back
    // already has all it asks for.
    for (std::size_t at = n > 3 ? n - 3 : 0; at < n; ++at) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // Continuation bytes count as 1 and never cause a cut. With the bytes 61 E2 80, the lead
        // at index 1 wants 3 bytes, 1 + 3 exceeds 3, and the cut is at 1.
        const std::size_t wants = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (at + wants > n) return at;
    }
    return n;
}

std::string quote(std::string_view text) {
    // The first pass only measures, starting with the two quote marks; the second makes the same
    // calls and writes into the reserved space.
    std::size_t size = 2;
    forEachQuoted(
        text, [&](std::string_view run) { size += run.size(); },
        [&](const unicode::Decoded& d) { size += escapedLength(d, true); });
    std::string out;
    out.reserve(size + kQuoteFrame);
    out += '"';
    forEachQuoted(
        text, [&](std::string_view run) { out += run; }, [&](const unicode::Decoded& d) { appendQuoted(out, d, true); });
    out += '"';
    return out;
}

namespace {

// Characters of a shown text: an escape counts each of its characters.
std::size_t shownWidth(std::string_view shown) {
    std::size_t n = 0;
    // Continuation bytes are skipped, so a three-byte character counts 1 while the escape \x1b
    // counts 4.
    for (unsigned char b : shown) n += (b & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string shownWithin(std::string_view text, std::size_t width, std::string (*shown)(std::string_view)) {
    // Every character shows at least one wide: only a text of at most
    // `width` characters can be shown whole.
    std::size_t count = 0;
    // Counting stops at width + 1, which is enough to rule out showing the text whole and spares
    // building its shown form.
    for (std::size_t i = 0; i < text.size() && count <= width; i += unicode::decodeUtf8(text, i).size) ++count;
    if (count <= width) {
        std::string whole = shown(text);
        // Few characters can still be too wide: 20 control bytes quoted as \xNN take 82 places,
        // more than 66, and go on to the cut.
        if (shownWidth(whole) <= width) return whole;
    }
    // Its first and last kShownEnds characters, and how many there are.
    std::size_t startEnd = 0;
    for (std::size_t n = 0; n < kShownEnds && startEnd < text.size(); ++n)
        startEnd += unicode::decodeUtf8(text, startEnd).size;
    std::size_t ring[kShownEnds];
    std::size_t total = 0;
    // The ring keeps the start offsets of the latest kShownEnds characters. After 100 characters
    // the last 64 begin with character 36, whose slot 36 has not been overwritten; with 64 or
    // fewer, slot 0 is the first character.
    for (std::size_t i = 0; i < text.size(); i += unicode::decodeUtf8(text, i).size) ring[total++ % kShownEnds] = i;
    const std::size_t endStart = ring[(total > kShownEnds ? total - kShownEnds : 0) % kShownEnds];
    return shownEndsWithin(text.substr(0, startEnd), text.substr(endStart), total, width, shown);
}

std::string shownEndsWithin(std::string_view start, std::string_view end, std::size_t characters, std::size_t width,
                            std::string (*shown)(std::string_view)) {
    // A third of the width each, as long as the ends hold.
    const std::size_t part = std::clamp<std::size_t>(width / 3, 1, kShownEnds);
    std::size_t headEnd = 0, headCount = 0;
    while (headEnd < start.size()) {
        const std::size_t next = headEnd + unicode::decodeUtf8(start, headEnd).size;
        // The whole prefix is shown again at each step because widths don't simply add up: quote
        // adds two marks, and consoleText writes a blank according to its neighbours.
        if (shownWidth(shown(start.substr(0, next))) > part) break;
        headEnd = next;
        ++headCount;
    }
    // Where each of the last characters starts in `end`; character k of
    // the rest after the head is character headCount + k of the text.
    std::size_t at[kShownEnds];
    std::size_t held = 0;
    for (std::size_t i = 0; i < end.size() && held < kShownEnds; i += unicode::decodeUtf8(end, i).size) at[held++] = i;
    // `total` counts the characters after the head, and `first` is the index in the whole text of
    // the first character held in `end`.
    const std::size_t total = characters - headCount, first = characters - held;
    std::size_t tailStart = end.size(), tailCount = 0;
    // Tries the longest tail first and drops one character at a time. For 100 plain letters quoted
    // within 66, `part` is 22 and the head takes 20, leaving 80. n starts at 58, but 22 letters
    // and two quote marks are too wide; at n = 60 the last 20 fit, and 60 are reported left out.
    // Starting after the head keeps the two from overlapping.
    for (std::size_t n = total > part ? total - part : 0; n < total; ++n) {
        const std::size_t begin = at[headCount + n - first];
        if (shownWidth(shown(end.substr(begin))) <= part) {
            tailStart = begin;
            tailCount = total - n;
            break;
        }
    }
    return shown(start.substr(0, headEnd)) + "\xE2\x80\xA6(" + std::to_string(total - tailCount) +
           " characters left out)\xE2\x80\xA6" + shown(end.substr(tailStart));
}

std::string consoleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unicode::Decoded d = unicode::decodeUtf8(text, i);
        if (d.valid && d.cp == ' ') {
            // The neighbours are looked up in the source text, so both blanks of a pair fail the
            // test and are both escaped.
            const bool lone = (i > 0 && text[i - 1] != ' ') && (i + 1 < text.size() && text[i + 1] != ' ');
            out += lone ? " " : "\\x20";
        } else if (d.valid && unicode::isPrintable(d.cp)) {
            out.append(text.substr(i, d.size));
        } else {
            // Printable quotes and backslashes were copied above, so `quoteMark` has no effect
            // here.
            appendQuoted(out, d, false);
        }
        i += d.size;
    }
    return out;
}

std::string quoteWithin(std::string_view text) { return shownWithin(text, kShownValueWidth, quote); }

std::string hex(std::uint64_t value) {
    std::string out;
    // The loop body runs once even for 0, which gives "0" and not an empty text.
    do {
        out.insert(out.begin(), kHexDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}

std::optional<std::u16string> toUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a character never takes more UTF-16 units than it had UTF-8 bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unicode::Decoded d = unicode::decodeUtf8(text, i);
        i += d.size;
        const char32_t c = d.valid ? d.cp : 0xFFFD;
        if (c == 0) return std::nullopt;
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D and lower ten bits 0x200
            // give the pair D83D DE00.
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
        // A high surrogate without a low one after it consumes only itself, so the next unit is
        // still read on its own.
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
