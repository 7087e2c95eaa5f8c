// A generic URI parser (RFC 3986 syntax) with form-encoded query decoding:
// just the parts that link validation needs, nothing that opens anything.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text.h"

struct ParsedURI {
    std::string scheme;    // lower-cased; empty when the text has none
    std::string host;      // decoded; user information dropped, ":port" kept
    std::string path;      // percent-decoded; '+' stays '+'
    std::string rawQuery;  // the text after the first '?', not decoded
    std::string fragment;  // the text after the first '#', decoded
};

// Splits `text` into its parts. Fails, with a message of the form
// `parse "<text>": <reason>`, on an ASCII control character anywhere, on a
// '%' outside the query that is not followed by two hex digits, on a text
// beginning with ':', and on an invalid user information, host or port.
Result<ParsedURI> parseURI(std::string_view text);

// Form-encoded query: pieces split on '&', each split at its first '=';
// '+' means a space and %XX is decoded in keys and values. Empty pieces,
// pieces holding ';' and pieces with a malformed escape are skipped.
using QueryValues = std::vector<std::pair<std::string, std::string>>;
QueryValues parseQuery(std::string_view rawQuery);
// The first value of `key` (compared exactly), or the empty text.
std::string queryValue(const QueryValues& values, std::string_view key);
