// A generic URI parser (RFC 3986 syntax) with form-encoded query decoding:
// just the parts that link validation needs, nothing that opens anything.
// It decodes only what is asked for: a link's cost is one pass over it,
// and no copy of it is made unless it is quoted in an error.
#pragma once

#include <algorithm>
#include <span>
#include <utility>
#include <string>
#include <string_view>

#include "error.h"
#include "text.h"

struct ParsedURI {
    std::string_view scheme;    // as written (match it in any case); empty when the text has none
    std::string_view host;      // as written, checked; user information dropped, ":port" kept
    std::string_view path;      // as written, escapes checked; see pathSegments
    std::string_view rawQuery;  // the text after the first '?', not decoded
};

// Splits `text` into its parts; the views point into `text`. The fragment
// is checked and dropped. Fails, with a message of the form
// `<errorPrefix>parse "<text>": <reason>`, on an ASCII control character
// anywhere, on a '%' outside the query that is not followed by two hex
// digits, on a text beginning with ':', and on an invalid user information
// (anything but letters, digits, -._~!$&'()*+,;=: and escapes), host or port.
Result<ParsedURI> parseURI(std::string_view text, std::string_view errorPrefix = {});

// A host from parseURI with its escapes decoded.
std::string hostText(std::string_view host);

// A piece of a link as written, a path segment or a query value, whose
// text is its escapes decoded (in a query value, '+' means a blank too).
// Pieces come from parseURI, which has checked every escape.
struct EscapedText {
    std::string_view raw;
    bool plusIsBlank = false;

    bool empty() const { return raw.empty(); }
    // The decoded text, at most raw.size() bytes.
    std::string decoded() const;
    // The decoded text in pieces of a few KiB, none of them ending inside a
    // character the next one completes (utf8SafeCut): what a long text's
    // %q is written from without a copy of it.
    template <typename Piece>
    void forEachDecodedPiece(Piece piece) const;
};

// The part of `text` whose decoding is the decoding of `text` with white
// space trimmed from both ends (empty when that is empty).
EscapedText trimmedText(EscapedText text);

// `head`, the decoded text as quoteWithin shows it, then `tail`, whatever
// the text's length: a long one is never held decoded whole.
std::string quotedWithinMessage(std::string_view head, EscapedText text, std::string_view tail);

// The first non-empty segments of a path from parseURI, as written; their
// decoding ('+' stays '+') is the path's decoding split at '/', so that %2F
// separates too. As many as `out` holds; returns how many were found.
std::size_t pathSegments(std::string_view path, std::span<EscapedText> out);

// Form-encoded query: pieces split on '&', each split at its first '=';
// '+' means a space and %XX is decoded in keys and values. Empty pieces,
// pieces holding ';' and pieces with a malformed escape are skipped. For
// each key (at most four), the value, as written, of the first piece whose
// decoded key is that key (compared exactly), or the empty text: all in
// one pass over the query.
void queryTexts(std::string_view rawQuery, std::span<const std::string_view> keys, std::span<EscapedText> out);

// Decodes a query value as EscapedText does, one byte at a time, so that a
// caller who needs only its beginning decodes no more.
class FormDecoder {
public:
    explicit FormDecoder(EscapedText text) : raw_(text.raw) {}
    bool done() const { return pos_ == raw_.size(); }
    // At least as many bytes as are left to decode (each takes one to three).
    std::size_t remaining() const { return raw_.size() - pos_; }
    // The next decoded byte; only when !done().
    char next();
    // Passes over the bytes ahead that decode to ASCII white space or NUL.
    void skipBlanksAndNuls();

private:
    std::string_view raw_;
    std::size_t pos_ = 0;
};

namespace escaped_detail {
// The decoded byte at raw[at] and how many bytes of raw it takes.
inline std::pair<char, std::size_t> decodeAt(std::string_view raw, std::size_t at, bool plusIsBlank) {
    const auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    if (raw[at] == '%') return {static_cast<char>(hex(raw[at + 1]) * 16 + hex(raw[at + 2])), 3};
    return {plusIsBlank && raw[at] == '+' ? ' ' : raw[at], 1};
}
}  // namespace escaped_detail

template <typename Piece>
void EscapedText::forEachDecodedPiece(Piece piece) const {
    // A text without escapes is its own decoding.
    if (raw.find('%') == std::string_view::npos && (!plusIsBlank || raw.find('+') == std::string_view::npos)) {
        if (!raw.empty()) piece(raw);
        return;
    }
    constexpr std::size_t kPiece = 4096;
    char buffer[kPiece + 3];
    std::size_t held = 0;
    for (std::size_t at = 0; at < raw.size();) {
        const auto [byte, used] = escaped_detail::decodeAt(raw, at, plusIsBlank);
        buffer[held++] = byte;
        at += used;
        if (held >= kPiece && at < raw.size()) {
            const std::size_t cut = utf8SafeCut({buffer, held});
            piece(std::string_view(buffer, cut));
            std::copy(buffer + cut, buffer + held, buffer);
            held -= cut;
        }
    }
    if (held) piece(std::string_view(buffer, held));
}
