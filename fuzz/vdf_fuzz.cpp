// libFuzzer target: Valve's key-value files are outside input (the Steam
// client's registry.vdf). The reader must never crash, read out of bounds
// or recurse without bound, and every value it returns sits under a path
// of at most kMaxDepth blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto values = vdf::parse(text);
    if (!values) return 0;
    for (const auto& [path, value] : *values) {
        std::size_t slashes = 0;
        for (char c : path) slashes += c == '/';
        if (slashes > vdf::kMaxDepth || value.find('\\') != std::string::npos) std::abort();
    }
    return 0;
}
