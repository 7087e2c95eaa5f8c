#include "question.h"

#include "unicode.h"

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
