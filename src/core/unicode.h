// Character properties from the Unicode Character Database (15.0), and the
// text rules built on them. Every operation takes and returns UTF-8; bytes
// that are not valid UTF-8 are never dropped or replaced: they pass through
// unchanged and are never white space, never change case, and compare only
// with themselves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace unicode {

// One step of UTF-8 decoding. `size` is at least 1 when any byte remains;
// `valid` is false for a byte that does not start a well-formed sequence
// (overlong forms, surrogates and values above U+10FFFF included), and then
// `size` is 1 and `cp` is that byte's value.
struct Decoded {
    char32_t cp;
    std::size_t size;
    bool valid;
};
Decoded decodeUtf8(std::string_view text, std::size_t pos);
void appendUtf8(std::string& out, char32_t cp);

// ASCII is answered without the tables; everything else asks them.
bool isWhiteSpace(char32_t cp);
// The ASCII White_Space characters: tab, LF, VT, FF, CR and the blank
// (inline, for the loops that pass over runs of them).
inline bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isPrintable(char32_t cp);  // letters, marks, numbers, punctuation, symbols, U+0020
char32_t simpleLowerCase(char32_t cp);
char32_t simpleCaseFold(char32_t cp);

// The same properties straight from the tables, for every code point: what
// the ASCII answers above are checked against.
namespace tables {
bool isWhiteSpace(char32_t cp);
bool isPrintable(char32_t cp);
char32_t simpleLowerCase(char32_t cp);
char32_t simpleCaseFold(char32_t cp);
}  // namespace tables

// Removes White_Space characters from both ends.
std::string_view trimSpace(std::string_view text);
// Applies the simple lower-case mapping to every character.
std::string toLower(std::string_view text);
// toLower(text) == lower, without making the lower-cased copy.
bool equalLower(std::string_view text, std::string_view lower);
// True when both texts are equal after simple case folding.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace unicode
