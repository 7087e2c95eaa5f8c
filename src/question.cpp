/*
 * Builds the texts that ask for consent to a launch or branch switch, and the refusal for
 * arguments too long to show. The branch comparison only picks the wording here: it chooses
 * between launching and switching.
 */
#include "question.h"

namespace {

// Bytes outside A to Z, UTF-8 sequences included, pass unchanged, so they must match exactly.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isOnBranch(std::string_view current, std::string_view requestedBranch) {
    const std::string a = NormalizeBranch(current), b = NormalizeBranch(requestedBranch);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

std::optional<std::string> argumentsRefusal(const LaunchRequest& request) {
    const std::size_t lines = displayLineCount(request.Args);
    // 16 lines still pass; 17 are refused.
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
    // If the names differ only in case, such as "Beta" and "beta", the question says "already on"
    // and shows the client's spelling.
    std::string question =
        isOnBranch(current, request.Branch)
            ? "Launch App " + request.AppID + " (already on '" + shown + "')?"
            : "Switch App " + request.AppID + " from '" + shown + "' to branch '" + NormalizeBranch(request.Branch) +
                  "' and launch?";
    if (!request.Args.empty()) question += "\n\nLaunch arguments:\n" + displayText(request.Args);
    return question;
}
