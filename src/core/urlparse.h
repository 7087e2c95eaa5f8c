// A generic URI parser (RFC 3986 syntax) with form-encoded query decoding:
// just the parts that link validation needs, nothing that opens anything.
// It decodes only what is asked for: a link's cost is one pass over it,
// and no copy of it is made unless it is quoted in an error.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "error.h"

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

// The first non-empty segments of a path from parseURI, percent-decoded
// ('+' stays '+') and split at '/' after decoding, so that %2F separates
// too; as many as `out` holds. Returns how many were found.
std::size_t pathSegments(std::string_view path, std::span<std::string> out);

// Form-encoded query: pieces split on '&', each split at its first '=';
// '+' means a space and %XX is decoded in keys and values. Empty pieces,
// pieces holding ';' and pieces with a malformed escape are skipped. The
// decoded value of the first piece whose decoded key is `key` (compared
// exactly), or the empty text.
std::string queryValue(std::string_view rawQuery, std::string_view key);

// The same piece's value as written, not decoded (a view into rawQuery), or
// the empty text.
std::string_view rawQueryValue(std::string_view rawQuery, std::string_view key);

// Decodes a value from rawQueryValue as queryValue does, one byte at a
// time, so that a caller who needs only its beginning decodes no more.
class FormDecoder {
public:
    explicit FormDecoder(std::string_view raw) : raw_(raw) {}
    bool done() const { return pos_ == raw_.size(); }
    // At least as many bytes as are left to decode (each takes one to three).
    std::size_t remaining() const { return raw_.size() - pos_; }
    // The next decoded byte; only when !done().
    char next();

private:
    std::string_view raw_;
    std::size_t pos_ = 0;
};
