// Text as messages write it, without the Windows API: %q quoting, %x
// numbers, and UTF-8 <-> UTF-16 for the text handed to Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "unicode.h"

// %q: the text between double quotes, with \" \\ \a \b \f \n \r \t \v,
// \xNN for other control bytes and for bytes that are not valid UTF-8,
// \uNNNN / \UNNNNNNNN for other non-printable characters (lower-case hex).
std::string quote(std::string_view text);

// How wide a value quoted in a message may be: a line of a question (64
// characters) between its quotes, so that no valid branch name is cut.
inline constexpr std::size_t kShownValueWidth = 66;
// `shown(text)` when that is at most `width` characters wide; else `shown`
// of the text's start and of its end (about a third of `width` each) with
// the count of characters left out between them:
//   "branchlet://run/570?args="…(999958 characters left out)…"yyyy\x01"
// A character is a code point, or a byte that is not UTF-8.
std::string shownWithin(std::string_view text, std::size_t width, std::string (*shown)(std::string_view));
// %q within kShownValueWidth: how messages show a value of any length.
std::string quoteWithin(std::string_view text);

// Text from outside (a registry value, the Steam client) as a console shows
// it: every character that is not printable (a control character of C0 or
// C1, DEL, a format character such as U+202E, a byte that is not UTF-8)
// as the escape %q writes for it, and each blank of a run of two or more,
// or at either end, as \x20; everything else as it is. No escape sequence
// reaches the terminal, every blank can be counted, and a path reads as
// the user's Explorer shows it.
std::string consoleText(std::string_view text);

// shownWithin of a text too long to show whole that is not held whole
// (a long piece of a link, decoded in parts): its first kShownEnds
// characters, its last kShownEnds characters (beginning where a character
// of the whole text begins; all of them when it has fewer) and how many
// characters it has.
inline constexpr std::size_t kShownEnds = 64;
std::string shownEndsWithin(std::string_view start, std::string_view end, std::size_t characters, std::size_t width,
                            std::string (*shown)(std::string_view));
// Where a decoded text may be cut into parts that are read one at a time:
// the length of the longest beginning of `bytes` after which the rest can
// follow in another part, all but a last character that may not be whole
// yet (its lead byte within the last three, asking for more bytes than are
// left).
std::size_t utf8SafeCut(std::string_view bytes);

// One character as %q writes it: itself when printable, else its escape
// (\t, \x1b, \u202e, \U000e0001, \xff for a byte that is not UTF-8); a
// double quote is escaped only when `quoteMark` is set. The display rule
// of the questions writes its escapes with it.
void appendQuoted(std::string& out, const unicode::Decoded& c, bool quoteMark);
// The escape %q writes for a code point it does not print as it is: \xNN
// below U+0020 and for DEL, \uNNNN up to U+FFFF, \UNNNNNNNN above.
void appendCodePointEscape(std::string& out, char32_t c);

// %x: lower-case hexadecimal without leading zeros.
std::string hex(std::uint64_t value);

// UTF-8 to UTF-16. A text holding a NUL character cannot be handed to
// Windows as a NUL-terminated string, so it yields nullopt. Bytes that are
// not valid UTF-8 become U+FFFD.
std::optional<std::u16string> toUtf16(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view text);
