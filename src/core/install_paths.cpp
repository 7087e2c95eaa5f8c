/*
 * Judges and rewrites Windows paths as text alone, without asking the file system. Cleaning and
 * the test for an absolute path share one reading of the drive or share prefix, so they agree on
 * where the rest of the path begins. The other two checks take a path as given and do not clean it
 * first.
 */
#include "install_paths.h"

#include <vector>

#include "unicode.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the drive or share prefix of a path.
std::size_t volumeLength(std::string_view p) {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return 2;
    // \\host\share: two separators, a host, one separator, a share.
    if (p.size() >= 5 && isSeparator(p[0]) && isSeparator(p[1]) && !isSeparator(p[2])) {
        std::size_t host = 2;
        while (host < p.size() && !isSeparator(p[host])) ++host;
        if (host + 1 < p.size() && !isSeparator(p[host + 1])) {
            std::size_t share = host + 1;
            while (share < p.size() && !isSeparator(p[share])) ++share;
            return share;
        }
    }
    return 0;
}

}  // namespace

std::string cleanWindowsPath(std::string_view path) {
    const std::size_t volLen = volumeLength(path);
    std::string out(path.substr(0, volLen));
    for (char& c : out)
        if (c == '/') c = '\\';
    std::string_view rest = path.substr(volLen);
    const bool rooted = !rest.empty() && isSeparator(rest[0]);

    std::vector<std::string_view> elements;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && isSeparator(rest[i])) ++i;
        std::size_t start = i;
        while (i < rest.size() && !isSeparator(rest[i])) ++i;
        std::string_view element = rest.substr(start, i - start);
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            // A kept ".." is not removed by the next one: ..\a\..\.. becomes ..\.. while
            // C:\a\..\..\b becomes C:\b.
            if (!elements.empty() && elements.back() != "..")
                elements.pop_back();
            else if (!rooted)
                elements.push_back(element);  // a relative path may climb; a rooted one cannot
            continue;
        }
        elements.push_back(element);
    }

    if (rooted) out += '\\';
    for (std::size_t k = 0; k < elements.size(); ++k) {
        if (k) out += '\\';
        out += elements[k];
    }
    // Nothing is left of an empty path or of a\.. and both mean the current folder.
    if (out.empty()) return ".";
    return out;
}

bool isAbsoluteWindowsPath(std::string_view path) {
    // The shortest share prefix, \\h\s, has five bytes, so a length of 2 can only be a drive.
    const std::size_t volume = volumeLength(path);
    // A drive is absolute only with its root; a share always is.
    if (volume == 2) return path.size() > 2 && isSeparator(path[2]);
    return volume > 0;
}

std::string programPathProblem(std::string_view path) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < path.size();) {
        const unicode::Decoded d = unicode::decodeUtf8(path, i);
        // Counts UTF-16 units, not bytes: a code point from 0x10000 up takes a surrogate pair, and
        // an invalid sequence counts as one.
        units += d.valid && d.cp >= 0x10000 ? 2 : 1;
        i += d.size;
    }
    if (units <= kMaxProgramPathLength) return {};
    static_assert(kMaxProgramPathLength == 248, "the sentence below names the limit");
    return "is " + std::to_string(units) +
           " characters long, and Windows starts the program of a link only from a path of at most 248 characters";
}

bool endsInBlankOrDot(std::string_view folder) {
    while (!folder.empty() && isSeparator(folder.back())) folder.remove_suffix(1);
    std::size_t start = folder.size();
    while (start > 0 && !isSeparator(folder[start - 1])) --start;
    // "." and ".." are elements of the path, which cleaning resolves.
    const std::string_view last = folder.substr(start);
    if (last == "." || last == "..") return false;
    return !last.empty() && (last.back() == ' ' || last.back() == '.');
}
