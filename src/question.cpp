#include "question.h"

#include "text.h"
#include "unicode.h"

namespace {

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
        appendQuoted(piece, d, false);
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

bool isOnBranch(std::string_view current, std::string_view requestedBranch) {
    return unicode::equalFold(NormalizeBranch(current), NormalizeBranch(requestedBranch));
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
