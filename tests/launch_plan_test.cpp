// The launch flow's decision, row by row: what is asked, what is set,
// whether the launch waits, and what is opened, for each kind of request
// and each branch the client may report.
#include "launch_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// One row: the request and the client's branch go in, the other fields are the plan expected out.
// An empty question means nothing is asked, an empty branchToSet that nothing is set.
struct PlanCase {
    const char* name;
    LaunchRequest request;
    std::optional<std::string> current;  // what the client reports; none for a request without branch
    std::string question, branchToSet;
    bool settle;
    std::string launchLink;
};

TEST(LaunchPlan, EachRequestAndCurrentBranchGivesOnePlan) {
    const PlanCase cases[] = {
        {"no branch, no arguments: straight to Steam", {"570", "", ""}, std::nullopt, "", "", false, "steam://run/570"},
        {"no branch, arguments: asked", {"570", "", "-novid"}, std::nullopt,
         "Launch Steam App 570 with arguments?\n\nArgs: -novid", "", false, "steam://run/570//-novid/"},
        {"another branch: asked, switched, settled", {"570", "beta", ""}, "public",
         "Switch App 570 from 'public' to branch 'beta' and launch?", "beta", true, "steam://run/570"},
        {"already on it, in another case: nothing asked or set", {"570", "beta", ""}, "BETA", "", "", false,
         "steam://run/570"},
        {"already on it with arguments: asked for the arguments only", {"570", "beta", "-x"}, "beta",
         "Launch App 570 (already on 'beta')?\n\nLaunch arguments:\n-x", "", false, "steam://run/570//-x/"},
        {"default is the public branch", {"570", "Default", ""}, "public", "", "", false, "steam://run/570"},
        {"to default from a beta: public is set", {"570", "default", "-x"}, "beta",
         "Switch App 570 from 'beta' to branch 'public' and launch?\n\nLaunch arguments:\n-x", "public", true,
         "steam://run/570//-x/"},
        {"a client name that only looks like the branch is another branch", {"570", "beta", ""},
         "bet\xC3\xA1", "Switch App 570 from 'bet\\u00e1' to branch 'beta' and launch?", "beta", true,
         "steam://run/570"},
        {"a Kelvin sign, which folds to k, is no k", {"570", "keep", ""}, "\xE2\x84\xAA" "eep",
         "Switch App 570 from '\\u212aeep' to branch 'keep' and launch?", "keep", true, "steam://run/570"},
        {"a client name with a bidi override is shown escaped", {"570", "beta", ""}, "pub\xE2\x80\xAElic",
         "Switch App 570 from 'pub\\u202elic' to branch 'beta' and launch?", "beta", true, "steam://run/570"},
        {"an empty client name is the public branch", {"570", "public", ""}, "", "", "", false, "steam://run/570"},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A row must have a client branch exactly when its request needs one, because the next
        // step picks the overload by it. ASSERT leaves the test at a mismatch, so later rows are
        // not run then.
        ASSERT_EQ(needsSteam(c.request), c.current.has_value());
        // The one-argument overload takes no client branch, so "" and false fill in the branch to
        // set and the wait, and the same four checks serve both kinds of row.
        const SteamPlan plan =
            c.current ? planLaunch(c.request, *c.current) : SteamPlan{planLaunch(c.request), "", false};
        EXPECT_EQ(plan.question, c.question);
        EXPECT_EQ(plan.branchToSet, c.branchToSet);
        EXPECT_EQ(plan.settle, c.settle);
        EXPECT_EQ(plan.launchLink, c.launchLink);
    }
}

TEST(LaunchPlan, ARefusedSwitchNamesTheUnlockedBranchesShownByTheDisplayRule) {
    const std::vector<std::string> names = {"public", "", "beta\xE2\x80\xAE", "old"};
    EXPECT_EQ(rejectionMessage("570", "nightly", names),
              "Steam rejected switching App 570 to branch 'nightly'.\n\nAvailable unlocked branches:\n"
              "\xE2\x80\xA2 public\n\xE2\x80\xA2 beta\\u202e\n\xE2\x80\xA2 old\n\n"
              "If this is a private beta, unlock it once in Steam (Properties \xE2\x86\x92 Betas) first.");
    // With nothing but an empty name to show, the heading goes too, not just its bullet.
    EXPECT_EQ(rejectionMessage("570", "x", std::vector<std::string>{""}),
              "Steam rejected switching App 570 to branch 'x'.\n\n"
              "If this is a private beta, unlock it once in Steam (Properties \xE2\x86\x92 Betas) first.");
}

// The box lists as many names as fit on a small screen; the rest are
// counted, and a name longer than a line keeps its start and end.
TEST(LaunchPlan, ARefusedSwitchListsNoMoreNamesThanFit) {
    // Cuts the list out of the message: the 10 is the length of "branches:\n", and the blank line
    // before "If this" ends the list.
    auto listed = [](std::size_t count, const std::string& name) {
        const std::string message = rejectionMessage("570", "x", std::vector<std::string>(count, name));
        const std::size_t from = message.find("branches:\n") + 10, to = message.find("\n\nIf this");
        return message.substr(from, to - from);
    };
    const std::string bullet = "\xE2\x80\xA2 ", more = " more (see Steam \xE2\x86\x92 Properties \xE2\x86\x92 Betas)";
    std::string sixteen, fifteen;
    // The newline goes between entries, so the first has none before it.
    for (int i = 0; i < 16; ++i) sixteen += (i ? "\n" : "") + bullet + "b";
    for (int i = 0; i < 15; ++i) fifteen += (i ? "\n" : "") + bullet + "b";
    EXPECT_EQ(listed(16, "b"), sixteen);
    // The counting line takes a line itself: 16 names fill 16 lines, while 17 give 15 names and a
    // count of 17 - 15 = 2. For 300 the count is 285.
    EXPECT_EQ(listed(17, "b"), fifteen + "\n\xE2\x80\xA6 and 2" + more);
    EXPECT_EQ(listed(300, "b"), fifteen + "\n\xE2\x80\xA6 and 285" + more);
    // Of the 127 characters 21 stay at each end, and 127 - 42 = 85 are counted as left out.
    EXPECT_EQ(listed(1, std::string(127, 'n')),
              bullet + std::string(21, 'n') + "\xE2\x80\xA6(85 characters left out)\xE2\x80\xA6" + std::string(21, 'n'));
}

}  // namespace
