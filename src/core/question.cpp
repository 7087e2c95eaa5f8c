#include "question.h"

#include "text.h"
#include "unicode.h"

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One character as the questions show it: printable ASCII as it is (a
// backslash doubled), every other character as the escape %q writes for
// it, printable or not: a letter of another script may read as an ASCII
// one, reorder its neighbours or draw as nothing.
void appendShown(std::string& out, const unicode::Decoded& d) {
    if (d.valid && d.cp >= 0x80)
        appendCodePointEscape(out, d.cp);
    else
        appendQuoted(out, d, false);
}

// Characters of `piece` as the box draws them: an escape counts each of its
// characters, a printable character counts one.
std::size_t displayWidth(std::string_view piece) {
    std::size_t n = 0;
    for (unsigned char b : piece) n += (b & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string displayText(std::string_view text) {
    std::string out, piece;
    std::size_t column = 0;
    auto put = [&](std::string_view shown) {
        if (column > 0 && column + displayWidth(shown) > kDisplayLineWidth) {
            out += '\n';
            column = 0;
        }
        out += shown;
        column += displayWidth(shown);
    };
    // The piece that stands for the character at `at`; its size in `text`.
    auto pieceAt = [&](std::size_t at) {
        const unicode::Decoded d = unicode::decodeUtf8(text, at);
        piece.clear();
        appendShown(piece, d);
        return d.size;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != ' ') {
            i += pieceAt(i);
            put(piece);
            continue;
        }
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == ' ') ++run;
        i += run;
        if (run > 1) {
            // In a run every blank is counted out.
            while (run-- > 0) put("\\x20");
            continue;
        }
        // A lone blank at either end of a line would vanish into the break.
        bool atEdge = column == 0 || i == text.size();
        if (!atEdge) {
            pieceAt(i);
            atEdge = column + 1 + displayWidth(piece) > kDisplayLineWidth;
        }
        put(atEdge ? "\\x20" : " ");
    }
    return out;
}

std::size_t displayLineCount(std::string_view text) {
    const std::string shown = displayText(text);
    if (shown.empty()) return 0;
    std::size_t lines = 1;
    for (char c : shown) lines += c == '\n';
    return lines;
}

bool isOnBranch(std::string_view current, std::string_view requestedBranch) {
    const std::string a = NormalizeBranch(current), b = NormalizeBranch(requestedBranch);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

std::optional<std::string> argumentsRefusal(const LaunchRequest& request) {
    const std::size_t lines = displayLineCount(request.Args);
    if (lines <= kArgumentLinesLimit) return std::nullopt;
    static_assert(kArgumentLinesLimit == 16, "the message names the limit");
    return "The launch arguments are too long to show in full: they take " + std::to_string(lines) +
           " lines, and a question shows 16.\n\nNothing was changed.";
}

std::string argumentsQuestion(const LaunchRequest& request) {
    return "Launch Steam App " + request.AppID + " with arguments?\n\nArgs: " + displayText(request.Args);
}

std::string branchQuestion(const LaunchRequest& request, std::string_view current) {
    const std::string shown = displayText(current);
    std::string question =
        isOnBranch(current, request.Branch)
            ? "Launch App " + request.AppID + " (already on '" + shown + "')?"
            : "Switch App " + request.AppID + " from '" + shown + "' to branch '" + NormalizeBranch(request.Branch) +
                  "' and launch?";
    if (!request.Args.empty()) question += "\n\nLaunch arguments:\n" + displayText(request.Args);
    return question;
}
