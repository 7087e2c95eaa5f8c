// The long hostile links that both benchmarks (and bench/go/urlbench.go,
// which builds the same texts under the same names) use: one shape per way
// a long link can cost time or memory.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace hostile_links {

// `head`, then `piece` again and again until the text is at least n bytes
// long, then `tail`.
inline std::string repeated(std::string_view head, std::string_view piece, std::size_t n, std::string_view tail = {}) {
    std::string link(head);
    while (link.size() < n) link += piece;
    link += tail;
    return link;
}

struct Shape {
    const char* name;
    std::string (*make)(std::size_t n);
};

inline constexpr std::array<Shape, 11> kShapes = {{
    // many query pieces, each a key that is looked at
    {"many_params", [](std::size_t n) { return repeated("branchlet://run/570?", "args=%41+&", n); }},
    // a long path of escaped separators, split into many segments
    {"path_separators", [](std::size_t n) { return repeated("branchlet://run/570", "%2Fa", n); }},
    // white space around a long link that fails only at its end
    {"refused_padded",
     [](std::size_t n) {
         return std::string(n / 4, ' ') + "branchlet://run/570?args=" + std::string(n / 2, 'x') +
                std::string(n / 4, '\t') + '\x01';
     }},
    // launch arguments of blanks only, written as '+'
    {"args_blanks", [](std::size_t n) { return repeated("branchlet://run/570?branch=beta&args=", "+", n); }},
    // launch arguments of escaped blanks, then a word
    {"args_escaped_blanks",
     [](std::size_t n) { return repeated("branchlet://run/570?branch=beta&args=", "%20", n, "-novid"); }},
    // launch arguments of escapes only
    {"args_escapes", [](std::size_t n) { return repeated("branchlet://run/570?args=", "%2D", n); }},
    // accepted, launch arguments of words, escapes and blanks the whole length
    {"args_long", [](std::size_t n) { return repeated("branchlet://run/570?branch=beta&args=", "-novid+%2Dx+", n); }},
    // accepted, a branch padded with escaped blanks on both sides
    {"branch_padded",
     [](std::size_t n) {
         return repeated(repeated("branchlet://run/570?branch=", "%20", n / 2, "beta"), "%20", n);
     }},
    // refused, a long branch in the query, quoted in the message
    {"branch_refused", [](std::size_t n) { return repeated("branchlet://run/570?branch=", "b", n); }},
    // refused, a long branch in the path, quoted in the message
    {"path_branch_refused", [](std::size_t n) { return repeated("branchlet://run/570/", "b", n); }},
    // refused, a long AppID, quoted in the message
    {"appid_refused", [](std::size_t n) { return repeated("branchlet://run/", "1", n); }},
}};

}  // namespace hostile_links
