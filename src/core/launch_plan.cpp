/*
 * Turns a link into a plan of strings and flags, carrying nothing out itself. acceptLink yields
 * the request, needsSteam tells which planLaunch suits it, and the overload given the current
 * branch can add a branch to set. rejectionMessage words the failure when that branch is refused.
 */
#include "launch_plan.h"

#include "question.h"
#include "text.h"

Result<LaunchRequest> acceptLink(std::string_view link) {
    auto request = ParseBranchletURI(link);
    if (!request) return request;
    if (auto refusal = argumentsRefusal(*request)) return fail(std::move(*refusal));
    return request;
}

bool needsSteam(const LaunchRequest& request) { return !request.Branch.empty(); }

LaunchPlan planLaunch(const LaunchRequest& request) {
    LaunchPlan plan;
    plan.launchLink = BuildSteamRunURI(request.AppID, request.Args);
    if (!request.Args.empty()) plan.question = argumentsQuestion(request);
    return plan;
}

SteamPlan planLaunch(const LaunchRequest& request, std::string_view current) {
    SteamPlan plan;
    plan.launchLink = BuildSteamRunURI(request.AppID, request.Args);
    plan.question = branchQuestion(request, current);
    // branchQuestion makes this same comparison, so the question's wording and the plan cannot
    // disagree about whether a switch takes place.
    if (isOnBranch(current, request.Branch)) {
        // Nothing to switch: asking is only for the arguments.
        if (request.Args.empty()) plan.question.clear();
        return plan;
    }
    plan.branchToSet = NormalizeBranch(request.Branch);
    plan.settle = true;
    return plan;
}

std::string rejectionMessage(std::string_view appID, std::string_view target, std::span<const std::string> names) {
    std::string message =
        "Steam rejected switching App " + std::string(appID) + " to branch '" + std::string(target) + "'.";
    std::string listed;
    std::size_t shown = 0, named = 0;
    // Empty names stay out of the count, so the last line's number is right. With 20 names, 15 are
    // listed and that line says 5 more; with exactly 16, all are listed.
    for (const std::string& name : names) named += !name.empty();
    for (const std::string& name : names) {
        if (name.empty()) continue;
        // The last line is the count of the rest when they do not all fit.
        if (named > kRejectionNamesLimit && shown + 1 == kRejectionNamesLimit) break;
        listed += listed.empty() ? "" : "\n\xE2\x80\xA2 ";
        listed += shownWithin(name, kDisplayLineWidth, displayText);
        ++shown;
    }
    if (shown < named)
        listed += "\n\xE2\x80\xA6 and " + std::to_string(named - shown) +
                  " more (see Steam \xE2\x86\x92 Properties \xE2\x86\x92 Betas)";
    if (!listed.empty()) message += "\n\nAvailable unlocked branches:\n\xE2\x80\xA2 " + listed;
    message += "\n\nIf this is a private beta, unlock it once in Steam (Properties \xE2\x86\x92 Betas) first.";
    return message;
}
