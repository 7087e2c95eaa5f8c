/*
 * Turns key-value text into a flat map in a single forward pass, with no recursion. The main loop
 * alternates between skipping blanks and acting on one character: a brace changes the stack of
 * open blocks, and a quote starts a key or a value, depending on whether a key is already waiting.
 * Both scanning helpers advance the same position and return an empty string on success or a
 * reason, to which the loop adds the current line. The first problem ends the run, so no partial
 * map is returned.
 */
#include "vdf.h"

#include <vector>

namespace vdf {

namespace {

// Holds a view, not a copy, so the text must outlive it. Position and line are never rewound, so
// an object serves for one run.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    Result<std::map<std::string, std::string>> run() {
        if (text_.size() > kMaxBytes)
            return fail("is larger than " + std::to_string(kMaxBytes / 1024) + " KiB");
        // Keys of the open blocks, outermost first. For "A" { "Pid" "7" } it holds "a" when the
        // value arrives, which is stored as "a/pid" = "7".
        std::vector<std::string> path;
        std::map<std::string, std::string> values;
        std::string key;
        bool haveKey = false;
        for (;;) {
            if (auto problem = skipBlanks(); !problem.empty()) return failure(problem);
            if (at_ == text_.size()) break;
            const char c = text_[at_];
            if (c == '{') {
                if (!haveKey) return failure("a block has no key before it");
                if (path.size() == kMaxDepth) return failure("blocks nest deeper than " + std::to_string(kMaxDepth));
                // The waiting key becomes the block's name. Its moved-from string is not read
                // again before the next key assigns it, because haveKey is cleared here.
                path.push_back(std::move(key));
                haveKey = false;
                ++at_;
            } else if (c == '}') {
                if (haveKey) return failure("the key \"" + key + "\" has no value");
                if (path.empty()) return failure("a closing brace has no block to close");
                path.pop_back();
                ++at_;
            } else if (c == '"') {
                std::string token;
                if (auto problem = quoted(token); !problem.empty()) return failure(problem);
                if (!haveKey) {
                    // The paths join keys with '/': a key holding one could
                    // stand for a value of another block.
                    if (token.find('/') != std::string::npos) return failure("the key \"" + token + "\" holds a '/'");
                    key = lower(token);
                    haveKey = true;
                    continue;
                }
                std::string full;
                for (const std::string& part : path) full += part + '/';
                full += key;
                // Only values are entered, so a block may appear twice as long as their full paths
                // differ. The message uses key because full may have been moved from.
                if (!values.emplace(std::move(full), std::move(token)).second)
                    return failure("the key \"" + key + "\" is given twice");
                haveKey = false;
            } else {
                return failure("a token is not quoted");
            }
        }
        if (haveKey) return failure("the key \"" + key + "\" has no value");
        if (!path.empty()) return failure("the block \"" + path.back() + "\" is not closed");
        return values;
    }

private:
    static std::string lower(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    }
    static bool control(unsigned char c) { return c < 0x20 || c == 0x7F; }

    std::unexpected<Error> failure(const std::string& problem) const {
        return fail("line " + std::to_string(line_) + ": " + problem);
    }

    // Blanks, line breaks and // comments; a control character is refused.
    std::string skipBlanks() {
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '\n') {
                ++line_;
            } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
                // Stops on the line break without consuming it, so the outer loop counts that
                // line.
                while (at_ < text_.size() && text_[at_] != '\n') {
                    if (control(static_cast<unsigned char>(text_[at_])) && text_[at_] != '\t' && text_[at_] != '\r')
                        return "a control character in a comment";
                    ++at_;
                }
                continue;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                if (control(c)) return c == 0 ? "a NUL byte (a binary file?)" : "a control character";
                // An empty result means a token starts here or, below, that the text has ended;
                // the caller tells them apart by position.
                return {};
            }
            ++at_;
        }
        return {};
    }

    std::string quoted(std::string& token) {
        ++at_;  // the opening quote
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '\\') return "a backslash escape, which is not read";
            // Refusing line breaks here also keeps line_ right, since only skipBlanks counts them.
            if (c == '\n' || c == '\r') return "a quoted text runs past the end of its line";
            if (control(c) && c != '\t') return c == 0 ? "a NUL byte (a binary file?)" : "a control character";
            ++at_;
        }
        if (at_ == text_.size()) return "a quoted text is not closed";
        token.assign(text_.substr(start, at_ - start));
        ++at_;  // the closing quote
        // Tokens are separated: a quote right after a quote would be read
        // by other readers as one text holding a quote.
        if (at_ < text_.size() && text_[at_] == '"') return "two quoted texts with nothing between them";
        return {};
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

Result<std::map<std::string, std::string>> parse(std::string_view text) { return Reader(text).run(); }

}  // namespace vdf
