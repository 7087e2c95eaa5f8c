/*
 * Runs the launch flow's own planning for both branch states Steam could report, without attaching
 * to Steam.
 */
#include "link_preview.h"

#include "question.h"

Result<LinkPreview> previewLink(std::string_view link) {
    auto accepted = acceptLink(link);
    if (!accepted) return std::unexpected(std::move(accepted).error());
    LaunchRequest& request = *accepted;
    LinkPreview preview;
    if (needsSteam(request)) {
        preview.branchTold = NormalizeBranch(request.Branch);
        // The placeholder's angle brackets and blank keep it from matching a real branch, so this
        // is the switching plan.
        preview.elsewhere = planLaunch(request, kCurrentBranchPlaceholder);
        preview.alreadyOn = planLaunch(request, preview.branchTold);
    } else {
        preview.elsewhere = {planLaunch(request), "", false};
    }
    // The shown texts are made first, since the moves below take the request's strings.
    preview.appIDShown = displayText(request.AppID);
    preview.branchShown = displayText(request.Branch);
    preview.branchToldShown = displayText(preview.branchTold);
    preview.argsShown = displayText(request.Args);
    preview.appID = std::move(request.AppID);
    preview.branch = std::move(request.Branch);
    preview.args = std::move(request.Args);
    preview.argsCut = request.argsCut;
    return preview;
}
