// The long hostile links that both benchmarks (and bench/go/urlbench.go,
// by the same rules) use.
#pragma once

#include <cstddef>
#include <string>

inline std::string hostile(int shape, std::size_t n) {
    switch (shape) {
        case 0: {  // many query pieces, each decoded and kept
            std::string link = "branchlet://run/570?";
            while (link.size() < n) link += "args=%41+&";
            return link;
        }
        case 1: {  // a long path of escaped separators, split into many segments
            std::string link = "branchlet://run/570";
            while (link.size() < n) link += "%2Fa";
            return link;
        }
        default: {  // white space around a long link that fails only at its end
            std::string link(n / 4, ' ');
            link += "branchlet://run/570?args=";
            link += std::string(n / 2, 'x');
            link += std::string(n / 4, '\t');
            link += '\x01';
            return link;
        }
    }
}
