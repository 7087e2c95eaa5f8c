// The launch flow over recording services: which services it calls, in
// which order, for each kind of link, answer and client reply. The real
// services are held to the same flow by the Windows end-to-end tests.
#include "launch_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// Journals each question put to it, and its own close.
class RecordingSteam {
public:
    RecordingSteam(Journal& journal, std::string current, bool switches)
        : journal_(&journal), current_(std::move(current)), switches_(switches) {}
    // openSteam returns this object inside a Result, so it may be moved on its way to the flow.
    // Taking the journal pointer out of the source leaves null there, and the emptied object's
    // destructor then writes nothing; a plain pointer copy would journal a "close" for the
    // temporary too.
    RecordingSteam(RecordingSteam&& other) noexcept
        : journal_(std::exchange(other.journal_, nullptr)),
          current_(std::move(other.current_)),
          switches_(other.switches_) {}
    ~RecordingSteam() {
        if (journal_) journal_->push_back("close");
    }

    std::string currentBranch() {
        journal_->push_back("current");
        return current_;
    }
    // The call is journaled before the reply is given, so a refused switch still leaves its "set
    // beta" entry.
    bool setBranch(std::string_view name) {
        journal_->push_back("set " + std::string(name));
        return switches_;
    }
    std::vector<std::string> branchNames() {
        journal_->push_back("names");
        return {"public", "beta"};
    }

private:
    Journal* journal_;
    std::string current_;
    bool switches_;
};

// What the client will reply, in the order the table's braces fill it: {} attaches on public and
// accepts a switch, {false} changes only the first, {true, "public", false} refuses the switch.
struct Client {
    bool attaches = true;
    std::string current = "public";
    bool switches = true;
};

class RecordingServices {
public:
    using Steam = RecordingSteam;

    RecordingServices(Client client, Answer answer) : client_(std::move(client)), answer_(answer) {}

    Result<Steam> openSteam(std::string_view appID) {
        journal.push_back("attach " + std::string(appID));
        // The attempt is already journaled, but no RecordingSteam exists yet, so a failed attach
        // shows "attach 570" with no "close" after it.
        if (!client_.attaches) return fail("Steam is not running.");
        return Steam(journal, client_.current, client_.switches);
    }
    Answer ask(std::string_view) {
        journal.push_back("ask");
        return answer_;
    }
    void wait(unsigned milliseconds) { journal.push_back("wait " + std::to_string(milliseconds)); }
    void allowSteamForeground() { journal.push_back("foreground"); }
    Status openLink(std::string_view link) {
        journal.push_back("open " + std::string(link));
        return {};
    }

    // The RecordingSteam handed out keeps a pointer to this journal, so the services must stay in
    // place and outlive it.
    Journal journal;

private:
    Client client_;
    Answer answer_;
};
// Stops the build here, with a clear cause, when the recording services no longer satisfy
// LaunchServices.
static_assert(LaunchServices<RecordingServices>);

struct FlowCase {
    const char* name;
    const char* link;
    Client client;
    Answer answer;
    Journal journal;
    std::string error;  // empty: no error
};

TEST(LaunchFlow, EachLinkAnswerAndClientReplyCallsTheServicesInOrder) {
    const std::string rejected =
        "Steam rejected switching App 570 to branch 'beta'.\n\nAvailable unlocked branches:\n\xE2\x80\xA2 public\n"
        "\xE2\x80\xA2 beta\n\nIf this is a private beta, unlock it once in Steam "
        "(Properties \xE2\x86\x92 Betas) first.";
    // In the switching row the client is attached to and its branch read before the question, and
    // it is closed before the 1200 ms wait and the launch. A no ends the flow only where "ask" was
    // journaled: two rows carry Answer::no and still launch, because nothing was asked.
    const FlowCase cases[] = {
        {"no branch, no arguments: Steam is not attached to, nothing asked", "branchlet://run/570", {}, Answer::no,
         {"foreground", "open steam://run/570"}, ""},
        {"no branch, arguments, yes", "branchlet://run/570?args=-x", {}, Answer::yes,
         {"ask", "foreground", "open steam://run/570//-x/"}, ""},
        {"no branch, arguments, no: nothing opened", "branchlet://run/570?args=-x", {}, Answer::no, {"ask"}, ""},
        {"another branch, yes: switched, closed, settled, launched", "branchlet://run/570?branch=beta", {},
         Answer::yes,
         {"attach 570", "current", "ask", "set beta", "close", "wait 1200", "foreground", "open steam://run/570"}, ""},
        {"another branch, no: closed, nothing set or opened", "branchlet://run/570?branch=beta", {}, Answer::no,
         {"attach 570", "current", "ask", "close"}, ""},
        {"already on it: closed before the launch, no wait", "branchlet://run/570?branch=beta", {true, "beta", true},
         Answer::no, {"attach 570", "current", "close", "foreground", "open steam://run/570"}, ""},
        {"a refused switch names the listed branches and opens nothing", "branchlet://run/570?branch=beta",
         {true, "public", false}, Answer::yes, {"attach 570", "current", "ask", "set beta", "names", "close"},
         rejected},
        {"a question that did not fit is an error", "branchlet://run/570?branch=beta", {}, Answer::didNotFit,
         {"attach 570", "current", "ask", "close"}, std::string(kQuestionDidNotFit)},
        {"no client: its message, nothing asked", "branchlet://run/570?branch=beta", {false}, Answer::yes,
         {"attach 570"}, "Steam is not running."},
        {"a refused link touches nothing", "branchlet://run/abc", {}, Answer::yes, {}, "invalid Steam AppID \"abc\""},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New services for each row, so that the journal starts empty.
        RecordingServices services(c.client, c.answer);
        const Status status = runLaunchFlow(c.link, services);
        // A success has no error to read, so it is turned into the empty string that the rows use
        // for it.
        EXPECT_EQ(status ? std::string() : status.error().message, c.error);
        // Whole journals are compared, so an extra, missing or misplaced call fails the row.
        EXPECT_EQ(services.journal, c.journal);
    }
}

}  // namespace
