/*
 * Decodes and encodes UTF-8 and answers questions about characters: white space, printability,
 * lower case and case folding. The character questions are binary searches in constant tables of
 * packed 32-bit words, with ASCII answered by plain comparisons in the public functions. On top of
 * these, the text functions trim, lower and compare whole strings, walking them with decodeUtf8. A
 * byte that is not valid UTF-8 stands for itself there: it is never white space and has no other
 * case.
 */
#include "unicode.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace unicode {
namespace {

#include "unicode_tables.inc"

// A table word holds a first code point in its upper 21 bits, enough for 0x10FFFF, and 11 bits
// about the range below it.
constexpr unsigned kRangeBits = 11;  // see tools/gen_unicode_tables.py
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// The last entry whose first code point is at most cp.
const std::uint32_t* lastAtOrBefore(std::span<const std::uint32_t> table, char32_t cp) {
    // Filling the key's low bits with ones puts it at or after any entry that starts at `cp`,
    // whatever that entry's own low bits are. The search relies on the table being in ascending
    // order.
    auto it = std::upper_bound(table.begin(), table.end(), (static_cast<std::uint32_t>(cp) << kRangeBits) | ((1u << kRangeBits) - 1));
    return it == table.begin() ? nullptr : &*std::prev(it);
}

bool inRanges(std::span<const std::uint32_t> table, char32_t cp) {
    // The shift in the search would wrap for larger values: 0x200000 shifted by 11 becomes 0 and
    // would be looked up as U+0000.
    if (cp > kMaxCodePoint) return false;
    const std::uint32_t* e = lastAtOrBefore(table, cp);
    // The low bits are the distance to the last code point, inclusive: a first of 0x2000 with 10
    // covers 0x2000 to 0x200A.
    return e && cp - (*e >> kRangeBits) <= (*e & ((1u << kRangeBits) - 1));
}

// Maps `cp` by the run it falls in, or returns it unchanged. `deltaIndex` runs parallel to `runs`:
// the entry's position there selects the signed distance in kCaseDeltas.
char32_t mapRuns(std::span<const std::uint32_t> runs, const std::uint8_t* deltaIndex, char32_t cp) {
    if (cp > kMaxCodePoint) return cp;
    const std::uint32_t* e = lastAtOrBefore(runs, cp);
    if (!e) return cp;
    const char32_t offset = cp - (*e >> kRangeBits);
    // The lowest bit chooses between every code point and every second one, as where upper and
    // lower case alternate; the ten bits above it count the steps after the first. A run from
    // 0x100 with stride 2 and count 23 reaches 0x12E and takes in 0x102, but leaves 0x101 as it
    // is.
    const std::uint32_t stride = 1 + (*e & 1);
    const std::uint32_t count = (*e >> 1) & ((1u << (kRangeBits - 1)) - 1);
    if (offset > count * stride || offset % stride != 0) return cp;
    return static_cast<char32_t>(static_cast<std::int32_t>(cp) + kCaseDeltas[deltaIndex[e - runs.data()]]);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// `pos` must lie inside `s`, since the byte there is read unchecked. A failure reports that one
// byte with size 1, so the caller resumes at the next byte and a valid character after a broken
// one is still found.
Decoded decodeUtf8(std::string_view s, std::size_t pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    const Decoded invalid{b0, 1, false};
    if (b0 < 0x80) return {b0, 1, true};

    std::size_t need;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only begin overlong forms, and leads from F5 up only values beyond 0x10FFFF,
    // so neither is accepted.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return invalid;
    }
    // The lead and `need` more bytes have to be there: a two-byte lead with only itself left gives
    // 1 <= 1 and is refused.
    if (s.size() - pos <= need) return invalid;
    for (std::size_t k = 1; k <= need; ++k) {
        const unsigned char b = byte(pos + k);
        if ((b & 0xC0) != 0x80) return invalid;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses what the lead byte alone can't rule out: E0 80 80 is an overlong 0, ED A0 80 the
    // surrogate 0xD800, and F4 90 80 80 is 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
    return {cp, need + 1, true};
}

// Encodes without checking: a surrogate would come out as three bytes that decodeUtf8 refuses, so
// callers replace it first, as fromUtf16 does.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace tables {
bool isWhiteSpace(char32_t cp) { return inRanges(kWhiteSpace, cp); }
bool isPrintable(char32_t cp) { return inRanges(kPrintable, cp); }
char32_t simpleLowerCase(char32_t cp) { return mapRuns(kLowerCaseRuns, kLowerCaseDelta, cp); }
char32_t simpleCaseFold(char32_t cp) { return mapRuns(kCaseFoldRuns, kCaseFoldDelta, cp); }
}  // namespace tables

// ASCII answers without the tables; every other code point asks them.
bool isWhiteSpace(char32_t cp) { return cp < 0x80 ? isAsciiSpace(static_cast<unsigned char>(cp)) : tables::isWhiteSpace(cp); }
bool isPrintable(char32_t cp) { return cp < 0x80 ? cp >= 0x20 && cp < 0x7F : tables::isPrintable(cp); }
char32_t simpleLowerCase(char32_t cp) {
    return cp < 0x80 ? static_cast<char32_t>(asciiLower(static_cast<char>(cp))) : tables::simpleLowerCase(cp);
}
char32_t simpleCaseFold(char32_t cp) {
    return cp < 0x80 ? static_cast<char32_t>(asciiLower(static_cast<char>(cp))) : tables::simpleCaseFold(cp);
}

namespace {

// The length of the White_Space character that ends text[begin, end), or
// 0. A forward walk from `begin` starts a character at `begin` and at every
// byte that is not a continuation byte (10xxxxxx), since a well-formed
// sequence holds only continuation bytes after its first. So decoding from
// the nearest such byte gives what the walk would, without walking.
std::size_t trailingSpace(std::string_view text, std::size_t begin, std::size_t end) {
    // Needs `end` above `begin`, which the loop in trimSpace ensures.
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) return isAsciiSpace(last) ? 1 : 0;
    if ((last & 0xC0) != 0x80) return 0;  // a lead byte with nothing after it
    for (std::size_t n = 2; n <= 4 && n <= end - begin; ++n) {
        const std::size_t start = end - n;
        // Steps back over continuation bytes, except at `begin`, where a character starts whatever
        // the byte is.
        if (start != begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
        const Decoded d = decodeUtf8(text, start);
        // The size has to match as well: in C2 A0 80 the lead is found at n = 3 but decodes to two
        // bytes, so the last byte is a stray one and not white space.
        return d.valid && d.size == n && tables::isWhiteSpace(d.cp) ? n : 0;
    }
    return 0;
}

}  // namespace

// Returns a view into `text`, valid only as long as its bytes are. A malformed byte stops the
// trimming on either side.
std::string_view trimSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto c = static_cast<unsigned char>(text[begin]);
        if (c < 0x80) {
            if (!isAsciiSpace(c)) break;
            ++begin;
            continue;
        }
        const Decoded d = decodeUtf8(text, begin);
        if (!d.valid || !tables::isWhiteSpace(d.cp)) break;
        begin += d.size;
    }
    std::size_t end = text.size();
    // Stops at `begin`, so a text of nothing but white space gives an empty view.
    while (end > begin) {
        const std::size_t n = trailingSpace(text, begin, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

// The result may differ in length from the input: the Kelvin sign U+212A takes three bytes and its
// lower case k one.
std::string toLower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out.push_back(asciiLower(text[i++]));
            continue;
        }
        const Decoded d = decodeUtf8(text, i);
        if (d.valid)
            appendUtf8(out, tables::simpleLowerCase(d.cp));
        else
            out.push_back(text[i]);
        i += d.size;
    }
    return out;
}

// Compares as toLower(text) == lower would, without building that string. `lower` must already be
// in lower case: an upper-case letter in it never matches.
bool equalLower(std::string_view text, std::string_view lower) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            if (j == lower.size() || asciiLower(text[i]) != lower[j]) return false;
            ++i, ++j;
            continue;
        }
        const Decoded d = decodeUtf8(text, i);
        std::string piece;  // at most four bytes: no allocation
        if (d.valid)
            appendUtf8(piece, tables::simpleLowerCase(d.cp));
        else
            piece.push_back(text[i]);
        // `j` moves only past matched bytes, so it stays within `lower` and substr cannot throw; a
        // remainder that is too short compares unequal.
        if (lower.substr(j, piece.size()) != piece) return false;
        j += piece.size();
        i += d.size;
    }
    return j == lower.size();
}

bool equalFold(std::string_view a, std::string_view b) {
    // Equal bytes fold alike; only a difference needs folding.
    if (a == b) return true;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        // Only when both are ASCII is the short way enough. A k and the Kelvin sign U+212A fold
        // alike, so a mixed pair goes on to decoding, and simpleCaseFold takes either kind.
        if (ca < 0x80 && cb < 0x80) {
            if (asciiLower(a[i]) != asciiLower(b[j])) return false;
            ++i, ++j;
            continue;
        }
        const Decoded da = decodeUtf8(a, i), db = decodeUtf8(b, j);
        // A stray byte E9 and the character U+00E9 carry the same `cp`; only `valid` tells them
        // apart.
        if (da.valid != db.valid) return false;
        if (da.valid ? simpleCaseFold(da.cp) != simpleCaseFold(db.cp) : a[i] != b[j]) return false;
        i += da.size;
        j += db.size;
    }
    // Both have to be used up: ab against abc leaves the loop with one byte of b unread and is
    // unequal.
    return i == a.size() && j == b.size();
}

}  // namespace unicode
