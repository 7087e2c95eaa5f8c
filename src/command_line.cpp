/*
 * Cuts one argument out of a Windows command line by moving a view over it, so the result points
 * into the caller's text and must not outlive it.
 */
#include "command_line.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view rawFirstArgument(std::string_view line) {
    std::size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        // The program's name: quotes delimit it, and nothing in it is escaped.
        const std::size_t close = line.find('"', 1);
        i = close == std::string_view::npos ? line.size() : close + 1;
    }
    while (i < line.size() && !isBlank(line[i])) ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    line.remove_prefix(i);
    if (line.empty()) return line;

    if (line[0] != '"') {
        std::size_t end = 0;
        while (end < line.size() && !isBlank(line[end])) ++end;
        return line.substr(0, end);
    }
    for (std::size_t k = 1; k < line.size(); ++k) {
        // A quote with text right after it ends nothing: "a"b" c gives a"b, as only the third
        // quote has a blank behind it.
        if (line[k] == '"' && (k + 1 == line.size() || isBlank(line[k + 1]))) return line.substr(1, k - 1);
    }
    return line.substr(1);
}
