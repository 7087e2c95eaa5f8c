/*
 * Decodes and encodes UTF-8 and answers character questions from sorted tables. Text functions
 * step through their input with decodeUtf8, which consumes at least one byte even on bad input, so
 * their loops end. Each decoded character then goes to a binary search: inRanges for membership,
 * mapRuns for case mapping. Invalid bytes are never mapped or taken for white space; they pass
 * through or compare as they are.
 */
#include "unicode.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace unicode {
namespace {

// Both ends are inclusive. Tables must be sorted and free of overlaps, since a lookup tests a
// single candidate range.
struct CodeRange {
    char32_t lo, hi;
};
// Only every stride-th character from first is mapped. With first 0x100, delta 1 and stride 2,
// 0x102 becomes 0x103 while 0x101 stays unchanged. A stride of 0 would divide by zero in mapRuns.
struct CaseRun {
    char32_t first, last;
    std::int32_t delta;
    std::uint32_t stride;
};

#include "unicode_tables.inc"

bool inRanges(std::span<const CodeRange> table, char32_t cp) {
    auto it = std::upper_bound(table.begin(), table.end(), cp,
                               [](char32_t c, const CodeRange& r) { return c < r.lo; });
    // The search finds the first range starting beyond cp, so only the one before it can hold cp;
    // at begin there is none.
    return it != table.begin() && cp <= std::prev(it)->hi;
}

char32_t mapRuns(std::span<const CaseRun> table, char32_t cp) {
    auto it = std::upper_bound(table.begin(), table.end(), cp,
                               [](char32_t c, const CaseRun& r) { return c < r.first; });
    if (it == table.begin()) return cp;
    const CaseRun& run = *std::prev(it);
    if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
    return static_cast<char32_t>(static_cast<std::int32_t>(cp) + run.delta);
}

// Rewrites each valid character through `map`; invalid bytes are copied.
template <typename Map>
std::string mapText(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeUtf8(text, i);
        if (d.valid)
            appendUtf8(out, map(d.cp));
        else
            out.push_back(text[i]);
        i += d.size;
    }
    return out;
}

}  // namespace

// pos must lie inside s. A failure reports the single byte at pos as cp with size 1, so decoding
// resumes at the very next byte.
Decoded decodeUtf8(std::string_view s, std::size_t pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    const Decoded invalid{b0, 1, false};
    if (b0 < 0x80) return {b0, 1, true};

    std::size_t need;
    char32_t cp;
    char32_t min;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return invalid;
    }
    // The sequence takes need + 1 bytes: a three-byte lead with two bytes left gives 2 <= 2 and is
    // refused before any read past the end.
    if (s.size() - pos <= need) return invalid;
    for (std::size_t k = 1; k <= need; ++k) {
        const unsigned char b = byte(pos + k);
        if ((b & 0xC0) != 0x80) return invalid;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to
    // 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
    return {cp, need + 1, true};
}

// Does not validate cp; surrogates or values above 0x10FFFF would produce malformed UTF-8.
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

bool isWhiteSpace(char32_t cp) { return inRanges(kWhiteSpace, cp); }
bool isPrintable(char32_t cp) { return inRanges(kPrintable, cp); }
char32_t simpleLowerCase(char32_t cp) { return mapRuns(kLowerCase, cp); }
char32_t simpleCaseFold(char32_t cp) { return mapRuns(kCaseFold, cp); }

std::string_view trimSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        Decoded d = decodeUtf8(text, begin);
        if (!d.valid || !isWhiteSpace(d.cp)) break;
        begin += d.size;
    }
    // Walk forward to find where the trailing white space starts: UTF-8 can
    // be decoded backwards, but forward decoding keeps invalid bytes exact.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        Decoded d = decodeUtf8(text, i);
        i += d.size;
        // For "a b " end moves to 1, then 3, and the last blank leaves it there.
        if (!d.valid || !isWhiteSpace(d.cp)) end = i;
    }
    return text.substr(begin, end - begin);
}

std::string toLower(std::string_view text) { return mapText(text, simpleLowerCase); }

bool equalFold(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        Decoded da = decodeUtf8(a, i), db = decodeUtf8(b, j);
        if (da.valid != db.valid) return false;
        // Folding pairs one character with one, so spellings that differ in character count never
        // match.
        if (da.valid ? simpleCaseFold(da.cp) != simpleCaseFold(db.cp) : a[i] != b[j]) return false;
        i += da.size;
        j += db.size;
    }
    return i == a.size() && j == b.size();
}

}  // namespace unicode
