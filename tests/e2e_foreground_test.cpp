// The real Branchlet.exe under wine, traced (tools/call_tracer.cpp): just
// before it opens the launch link it lets the Steam client's process take
// the foreground, so that Steam's own prompt for launch arguments comes up
// in front; a pid that names no running Steam changes nothing at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "support_windows.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const std::wstring kActiveProcess = L"Software\\Valve\\Steam\\ActiveProcess";

struct Traced {
    Outcome outcome;
    std::vector<std::string> calls;  // the tracer's journal, in call order
    std::string recorded;            // what the steam:// handler received
};

// The link of each start of the steam:// recorder, one a line.
std::string recordedLinks() {
    std::string links;
    for (const auto& [time, link] : recordedLaunches()) links += link + "\n";
    return links;
}

Traced runTraced(const std::wstring& link, const std::vector<int>& clicks = {}) {
    const std::wstring journal = outputPath(L"foreground-calls.txt");
    ::DeleteFileW(recorderLogPath().c_str());
    Traced traced;
    traced.outcome = runExe(buildPath(L"call_tracer.exe"), {journal, buildPath(L"Branchlet.exe"), link}, clicks);
    traced.calls = splitLines(readFile(journal));
    // The recorder is started by the shell and may still be writing.
    for (int i = 0; i < 250 && traced.recorded.empty(); ++i) {
        traced.recorded = recordedLinks();
        if (traced.recorded.empty()) std::this_thread::sleep_for(20ms);
    }
    return traced;
}

// A process that runs until the test ends it, standing in for the Steam
// client's own process.
struct SteamProcess {
    Running run = start(buildPath(L"call_tracer.exe"), {L"--wait"});
    DWORD pid = ::GetProcessId(run.process);
    ~SteamProcess() {
        if (run.process) ::TerminateProcess(run.process, 0);
        finish(run, 10s);
    }
};

void publishPid(DWORD pid) {
    setValue(HKEY_CURRENT_USER, kActiveProcess, L"pid", REG_DWORD, &pid, sizeof pid);
}

class Foreground : public ::testing::Test {
protected:
    void SetUp() override {
        withdrawSteam();
        registerSteamRecorder();
    }
    void TearDown() override { withdrawSteam(); }
};

TEST_F(Foreground, SteamMayTakeTheForegroundJustBeforeTheLaunchLinkIsOpened) {
    SteamProcess steam;
    ASSERT_NE(steam.pid, 0u);
    const std::string allowed = "AllowSetForegroundWindow " + std::to_string(steam.pid);
    struct Case {
        std::wstring link;
        std::vector<int> clicks;
        std::string launched;
    };
    const Case cases[] = {
        // No branch: Steam's library is never touched, only its pid is read.
        {L"branchlet://run/570", {}, "steam://run/570"},
        {L"branchlet://run/570?args=-novid+-console", {IDYES}, "steam://run/570//-novid%20-console/"},
        // A branch switch: after the session is closed and the wait is over.
        {L"branchlet://run/570?branch=beta&args=-novid", {IDYES}, "steam://run/570//-novid/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrowText(c.link));
        const FakeSteam fake = makeFakeSteam("current=public\nset_active=1\n");
        publishPid(steam.pid);
        const Traced traced = runTraced(c.link, c.clicks);
        EXPECT_EQ(traced.outcome.status, 0);
        EXPECT_EQ(traced.outcome.boxes.size(), c.clicks.size());
        EXPECT_EQ(traced.calls, (std::vector<std::string>{allowed, "ShellExecuteW " + c.launched}));
        EXPECT_EQ(traced.recorded, c.launched + "\n");
        if (c.link.find(L"branch=") == std::wstring::npos) {
            EXPECT_TRUE(fake.journal().empty());
        }
    }
}

// Absent, zero, of another type, gone, or ASFW_ANY (every process): the
// launch is exactly the one without the call.
TEST_F(Foreground, APidThatNamesNoRunningSteamLaunchesExactlyAsBefore) {
    Running ended = start(buildPath(L"call_tracer.exe"), {L"--wait"});
    const DWORD endedPid = ::GetProcessId(ended.process);
    ::TerminateProcess(ended.process, 0);
    ::WaitForSingleObject(ended.process, 10000);  // the handle stays open: the id is not given out again
    const DWORD zero = 0, any = ASFW_ANY;
    const std::wstring minusOne = L"-1";
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    };
    const Case cases[] = {
        {"no ActiveProcess key", REG_NONE, nullptr, 0},
        {"pid 0", REG_DWORD, &zero, 4},
        {"a process that has ended", REG_DWORD, &endedPid, 4},
        {"ASFW_ANY", REG_DWORD, &any, 4},
        {"pid as text", REG_SZ, minusOne.c_str(), 6},
        {"pid of 2 bytes", REG_BINARY, &any, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withdrawSteam();
        if (c.data) setValue(HKEY_CURRENT_USER, kActiveProcess, L"pid", c.type, c.data, c.size);
        const Traced traced = runTraced(L"branchlet://run/570?args=-novid", {IDYES});
        EXPECT_EQ(traced.outcome.status, 0);
        ASSERT_EQ(traced.outcome.boxes.size(), 1u);
        EXPECT_EQ(traced.outcome.boxes[0].text, "Launch Steam App 570 with arguments?\n\nArgs: -novid");
        EXPECT_EQ(traced.calls, (std::vector<std::string>{"ShellExecuteW steam://run/570//-novid/"}));
        EXPECT_EQ(traced.recorded, "steam://run/570//-novid/\n");
        EXPECT_EQ(traced.outcome.err, "");
    }
    finish(ended, 1s);
}

}  // namespace
