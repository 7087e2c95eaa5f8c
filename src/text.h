// The error value every fallible operation returns, and text helpers that
// do not touch the Windows API: %q quoting, UTF-8 <-> UTF-16, number
// formatting, and lexical cleaning of Windows paths.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// An error carries one finished message for the user; callers pass it on
// or wrap it ("context: " + inner.message), they never inspect a code.
struct Error {
    std::string message;
};

#if defined(__cpp_lib_expected)
template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}
#else
// clang 14, which builds the fuzz target, cannot compile libstdc++ 12's
// <expected>; the portable units then use this stand-in, which offers the
// part of std::expected they use.
struct Failure {
    Error error;
};
inline Failure fail(std::string message) { return Failure{Error{std::move(message)}}; }

template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : error_(std::move(failure.error)) {}
    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const T& value() const { return value_.value(); }
    const Error& error() const { return error_; }

private:
    std::optional<T> value_;
    Error error_;
};
#endif

// %q: the text between double quotes, with \" \\ \a \b \f \n \r \t \v,
// \xNN for other control bytes and for bytes that are not valid UTF-8,
// \uNNNN / \UNNNNNNNN for other non-printable characters (lower-case hex).
std::string quote(std::string_view text);

// The one rule for showing, in a question, text that a link or the Steam
// client chose: what is drawn is exactly what Steam will get, readably, and
// in ASCII alone. Printable ASCII characters and a lone blank stand as they
// are; a backslash becomes \\, and every other character, and each blank of
// a run of two or more, becomes the escape %q writes (\t, \x1b, \x20,
// \u202e, \u05d0, \u043e, \xNN for a byte that is not UTF-8): outside ASCII
// a character may look like an ASCII one (Cyrillic o), reorder its
// neighbours (Hebrew), attach to them (combining marks) or draw as nothing
// (U+3164), whatever its category says. A lone blank that would start or
// end a line is written \x20 too. The result is broken into lines of at most
// kDisplayLineWidth characters; an escape is never split. The text itself
// never holds a line break, so every line break in the result is one of
// these.
inline constexpr std::size_t kDisplayLineWidth = 64;
std::string displayText(std::string_view text);
// How many lines displayText(text) has; 0 for an empty text.
std::size_t displayLineCount(std::string_view text);

// %x: lower-case hexadecimal without leading zeros.
std::string hex(std::uint64_t value);

// UTF-8 to UTF-16. A text holding a NUL character cannot be handed to
// Windows as a NUL-terminated string, so it yields nullopt. Bytes that are
// not valid UTF-8 become U+FFFD.
std::optional<std::u16string> toUtf16(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view text);

// Lexical cleaning by the Windows path rules: '/' becomes '\', repeated
// separators collapse, "." elements are dropped, ".." removes the element
// before it (never climbing above the root), and a drive ("C:") or share
// ("\\host\share") prefix is kept. The file system is not consulted.
std::string cleanWindowsPath(std::string_view path);
// Absolute: a drive letter with its root ("C:\x", "C:/x") or a share
// ("\\host\share"). "C:rel" and "C:" are relative to that drive's current
// folder, "\rooted" to the current drive.
bool isAbsoluteWindowsPath(std::string_view path);
// True when both paths name the same file lexically: cleaned, then
// compared by simple case folding.
bool sameWindowsPath(std::string_view a, std::string_view b);
