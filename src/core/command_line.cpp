#include "command_line.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The argument at the start of `line`, and where the next one starts.
std::string_view argumentAt(std::string_view line, std::size_t& next) {
    std::size_t end = 0;
    std::string_view arg;
    if (line.empty() || line[0] != '"') {
        while (end < line.size() && !isBlank(line[end])) ++end;
        arg = line.substr(0, end);
    } else {
        end = 1;
        while (end < line.size() && !(line[end] == '"' && (end + 1 == line.size() || isBlank(line[end + 1])))) ++end;
        arg = line.substr(1, end - 1);
        if (end < line.size()) ++end;
    }
    while (end < line.size() && isBlank(line[end])) ++end;
    next = end;
    return arg;
}

// Where the first argument starts: after the program's name and the blanks
// that follow it.
std::size_t argumentsStart(std::string_view line) {
    std::size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        // The program's name: quotes delimit it, and nothing in it is escaped.
        const std::size_t close = line.find('"', 1);
        i = close == std::string_view::npos ? line.size() : close + 1;
    }
    while (i < line.size() && !isBlank(line[i])) ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    return i;
}

}  // namespace

std::optional<std::string_view> rawArgument(std::string_view line, std::size_t index) {
    line.remove_prefix(argumentsStart(line));
    for (;; --index) {
        if (line.empty()) return std::nullopt;
        std::size_t next = 0;
        const std::string_view arg = argumentAt(line, next);
        if (index == 0) return arg;
        line.remove_prefix(next);
    }
}

bool looksLikeOption(std::string_view argument) { return argument.starts_with('-') || argument.starts_with('/'); }
