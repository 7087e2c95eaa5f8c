// The launch flow of one link, over the services a platform offers: accept
// the link, plan, ask, switch, wait and open, in that order, each step only
// when the plan calls for it. The platform layer carries out each service
// and decides nothing. The services are a compile-time interface: the exe
// has one platform, and the flow inlines into it as if written there.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"
#include "launch_plan.h"
#include "message_box.h"
#include "question.h"

// The running Steam client, attached for one game. Destroying it closes
// the attachment.
//   currentBranch(): the branch the client reports the game on ("public"
//     when it names none);
//   setBranch(name): false when the client refuses the switch;
//   branchNames(): the names of the branches the client lists, in its order.
template <typename S>
concept SteamBranches = std::move_constructible<S> && requires(S& steam, std::string_view name) {
    { steam.currentBranch() } -> std::convertible_to<std::string>;
    { steam.setBranch(name) } -> std::same_as<bool>;
    { steam.branchNames() } -> std::convertible_to<std::vector<std::string>>;
};

// What the flow asks of the platform.
//   openSteam(appID): attaches to the running client for the game, or the
//     message for the error box;
//   ask(question): a Yes/No question;
//   wait(milliseconds): blocks for at least that long;
//   allowSteamForeground(): lets the Steam client take the foreground (with
//     launch arguments it shows its own confirmation of them);
//   openLink(link): opens the launch link (steam://run/...).
template <typename P>
concept LaunchServices = SteamBranches<typename P::Steam> &&
    requires(P& services, std::string_view text, unsigned milliseconds) {
        { services.openSteam(text) } -> std::same_as<Result<typename P::Steam>>;
        { services.ask(text) } -> std::same_as<Answer>;
        services.wait(milliseconds);
        services.allowSteamForeground();
        { services.openLink(text) } -> std::same_as<Status>;
    };

// Whether the flow goes on after the plan's question was answered: true on
// Yes, false (nothing more is done) on No, the error box's message for a
// question that did not fit on the screen whole.
Result<bool> goesOn(Answer answer);

namespace launch_flow_detail {

template <LaunchServices Services>
Result<bool> confirmed(std::string_view question, Services& services) {
    if (question.empty()) return true;
    return goesOn(services.ask(question));
}

template <LaunchServices Services>
Status launch(const LaunchPlan& plan, Services& services) {
    // The foreground that this run holds after the user's answer passes on
    // to Steam before the link reaches it.
    services.allowSteamForeground();
    return services.openLink(plan.launchLink);
}

template <LaunchServices Services>
Status launchWithSteam(const LaunchRequest& request, Services& services) {
    auto opened = services.openSteam(request.AppID);
    if (!opened) return std::unexpected(opened.error());
    std::optional<typename Services::Steam> steam(std::move(*opened));
    const SteamPlan plan = planLaunch(request, steam->currentBranch());
    const Result<bool> go = confirmed(plan.question, services);
    if (!go) return std::unexpected(go.error());
    if (!*go) return {};  // the attachment closes as it goes
    if (!plan.branchToSet.empty() && !steam->setBranch(plan.branchToSet)) {
        const std::vector<std::string> names = steam->branchNames();
        return fail(rejectionMessage(request.AppID, plan.branchToSet, names));
    }
    steam.reset();  // closed before the wait and the launch
    if (plan.settle) services.wait(kSettleMilliseconds);
    return launch(plan, services);
}

}  // namespace launch_flow_detail

// Accepts the link, asks the plan's question, switches the branch when the
// plan says so, closes the attachment, waits for Steam to settle after a
// switch and opens the launch link. Steam is attached to only for a link
// that needs it (needsSteam). No error when launched or declined; an
// error's message is for the error box.
template <LaunchServices Services>
[[nodiscard]] Status runLaunchFlow(std::string_view link, Services& services) {
    // Every argument must be shown in full before anything is touched.
    auto accepted = acceptLink(link);
    if (!accepted) return std::unexpected(accepted.error());
    if (needsSteam(*accepted)) return launch_flow_detail::launchWithSteam(*accepted, services);
    const LaunchPlan plan = planLaunch(*accepted);
    const Result<bool> go = launch_flow_detail::confirmed(plan.question, services);
    if (!go) return std::unexpected(go.error());
    if (!*go) return {};
    return launch_flow_detail::launch(plan, services);
}
