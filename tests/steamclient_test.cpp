// The Steam session and its queries against the simulated Steam client,
// loaded for real through LoadLibraryExW, GetProcAddress and FreeLibrary.
#include <windows.h>

#include <gtest/gtest.h>

#include "registry_windows.h"
#include "steam_session.h"
#include "system_message_windows.h"
#include "support_windows.h"

using namespace testing_support;

namespace {

using Journal = std::vector<std::string>;

// What the simulated client records while a session for 570 opens without a hitch. These are five
// lines, so index 5 of a journal is the first call made after opening; tests below rely on that.
const Journal kAttached = {
    "load SteamAppId=570 SteamGameId=570",
    "CreateInterface version=SteamClient021 cell=0 -> client",
    "client.0 CreateSteamPipe -> 17",
    "client.2 ConnectToGlobalUser pipe=17 -> 34",
    "client.15 GetISteamApps user=34 pipe=17 version=STEAMAPPS_INTERFACE_VERSION008 -> apps",
};

Journal concat(Journal a, const Journal& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An empty variable reads as unset too, since the system reports length 0 for both. Meant for
// short values such as an app ID, which fit the buffer with their NUL.
std::string env(const wchar_t* name) {
    wchar_t buffer[64];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 64);
    return n ? narrowText(std::wstring(buffer, n)) : "<unset>";
}

// Opening a session sets two variables of this very process and leaves them set, and the simulated
// client is published in the registry. Both outlive a test, so the variables are cleared before
// each one and the registry entry is withdrawn after it.
class Steam : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetEnvironmentVariableW(L"SteamAppId", nullptr);
        ::SetEnvironmentVariableW(L"SteamGameId", nullptr);
    }
    void TearDown() override { withdrawSteam(); }
};

TEST_F(Steam, NotRunningWhenPidIsMissingOrZero) {
    const std::string notRunning = "Steam is not running. Please open Steam, sign in, and try again.";
    const DWORD zero = 0;
    const std::wstring key = L"Software\\Valve\\Steam\\ActiveProcess";
    // Each case starts from a complete, working publication and spoils one thing, so the error can
    // be traced to that one thing.
    struct Case {
        const char* name;
        void (*publish)(const FakeSteam&);
    };
    // The lambdas below must convert to plain function pointers and so cannot capture; they can
    // use statics without capturing them.
    static const std::wstring k = key;
    static const DWORD z = zero;
    const Case cases[] = {
        {"pid 0 with a valid path", [](const FakeSteam&) { setValue(HKEY_CURRENT_USER, k, L"pid", REG_DWORD, &z, 4); }},
        {"key missing", [](const FakeSteam&) { withdrawSteam(); }},
        {"pid missing", [](const FakeSteam&) { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, k.c_str(), L"pid"); }},
        {"pid as text", [](const FakeSteam&) { setString(HKEY_CURRENT_USER, k, L"pid", L"1"); }},
    };
    for (const Case& c : cases) {
        // Publishes a valid pid and path again, undoing what the case before spoiled.
        FakeSteam steam = makeFakeSteam("");
        c.publish(steam);
        auto session = OpenSteamSession("570");
        ASSERT_FALSE(session) << c.name;
        EXPECT_EQ(session.error().message, notRunning) << c.name;
        // Loading the library writes a "load" line, so an empty journal shows that the pid was
        // judged before any load.
        EXPECT_TRUE(steam.journal().empty()) << c.name << ": the library was loaded";
        // The variables are set only after the pid has been accepted.
        EXPECT_EQ(env(L"SteamAppId"), "<unset>") << c.name;
    }
}

TEST_F(Steam, BlankOrMissingLibraryPath) {
    const std::string message =
        "Could not locate Steam's steamclient64.dll from the registry. Make sure 64-bit Steam is running.";
    // A path of blanks and tabs alone counts as missing, and gives the same message as an absent
    // value.
    for (const std::wstring path : {L"", L"   ", L" \t"}) {
        makeFakeSteam("");
        setString(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", L"SteamClientDll64", path);
        EXPECT_EQ(OpenSteamSession("570").error().message, message);
    }
    makeFakeSteam("");
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", L"SteamClientDll64");
    EXPECT_EQ(OpenSteamSession("570").error().message, message);
    // The path is judged before the environment is touched, so this failure leaves no trace in it.
    EXPECT_EQ(env(L"SteamAppId"), "<unset>");
}

TEST_F(Steam, LoadFailureQuotesThePathAsReadTrailingBlankIncluded) {
    FakeSteam steam = makeFakeSteam("");
    // The trailing blank is the point: blanks decide whether a path is empty, but they are not cut
    // from the path that is loaded and quoted.
    const std::wstring path = steam.folder + L"\\missing\\steamclient64.dll ";
    setString(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", L"SteamClientDll64", path);
    auto session = OpenSteamSession("570");
    ASSERT_FALSE(session);
    const std::string expectedStart = "failed to load " + narrowText(path) + ": ";
    // Only the beginning is compared, because the text after it comes from the system; the next
    // check merely asks that there is some.
    EXPECT_EQ(session.error().message.substr(0, expectedStart.size()), expectedStart);
    EXPECT_GT(session.error().message.size(), expectedStart.size());  // the system's text follows
    // Both variables were set before the load and stay set.
    EXPECT_EQ(env(L"SteamAppId"), "570");
    EXPECT_EQ(env(L"SteamGameId"), "570");
}

TEST_F(Steam, ARelativeLibraryPathIsNotSearchedFor) {
    // The simulated client lies in the current folder under the published
    // name, where a search would find it.
    FakeSteam steam = makeFakeSteam("");
    setString(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", L"SteamClientDll64", L"steamclient64.dll");
    wchar_t previous[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ::SetCurrentDirectoryW(steam.folder.c_str());
    // The current folder is restored before anything is asserted, since a failed ASSERT returns at
    // once and would leave later tests in the wrong folder.
    auto session = OpenSteamSession("570");
    ::SetCurrentDirectoryW(previous);
    ASSERT_FALSE(session);
    // The name is refused as an invalid parameter instead of being looked up, and the empty
    // journal confirms that the copy in the current folder was not loaded.
    EXPECT_EQ(session.error().message, "failed to load steamclient64.dll: " + systemMessage(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(steam.journal().empty());
}

TEST_F(Steam, TheLibraryFindsItsOwnDependencyBesideIt) {
    FakeSteam steam = makeFakeSteamWithDependency("");
    auto session = OpenSteamSession("570");
    ASSERT_TRUE(session) << session.error().message;
    session->Close();
    // The client built with a dependency adds to its load line where it found it; "beside" is the
    // folder of the library itself.
    EXPECT_EQ(steam.journal().front(), "load SteamAppId=570 SteamGameId=570 dependency=beside");
}

TEST_F(Steam, MissingExportFreesTheLibraryWithoutCallingASlot) {
    FakeSteam steam = makeFakeSteam("", /*withExport=*/false);
    auto session = OpenSteamSession("570");
    ASSERT_FALSE(session);
    EXPECT_TRUE(session.error().message.starts_with("steamclient64.dll missing CreateInterface export: "));
    EXPECT_GT(session.error().message.size(), std::string("steamclient64.dll missing CreateInterface export: ").size());
    // Load and unload with nothing between them: the library is given back although no session
    // came about.
    EXPECT_EQ(steam.journal(), (Journal{"load SteamAppId=570 SteamGameId=570", "unload"}));
}

// One way for opening to fail: the settings for the simulated client, the app ID asked for, and
// the exact message and journal expected.
struct FailureRow {
    const char* scenario;
    const char* appID;
    std::string message;
    Journal journal;
};

// Takes the environment and registry handling from Steam and adds the row as parameter.
class SessionFailure : public Steam, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(SessionFailure, ReleasesWhatWasAcquiredInOrder) {
    const FailureRow& row = GetParam();
    FakeSteam steam = makeFakeSteam(row.scenario);
    auto session = OpenSteamSession(row.appID);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message, row.message);
    // The whole journal is compared, so a release that is missing, doubled or out of order fails
    // the test just as a wrong call does.
    EXPECT_EQ(steam.journal(), row.journal);
}

// Each row fails one step later than the row before, and what was acquired until then is released
// in reverse: user, pipe, library. Without a pipe only the library is unloaded; when the user is
// refused, the pipe goes first. An empty version list makes the client refuse both versions in
// turn. The row with "0570" shows that the app ID is passed on and quoted as given, leading zero
// included.
INSTANTIATE_TEST_SUITE_P(Rows, SessionFailure, ::testing::Values(
    FailureRow{"client_versions=", "570", "failed to acquire ISteamClient interface from Steam",
               {"load SteamAppId=570 SteamGameId=570", "CreateInterface version=SteamClient021 cell=0 -> 0",
                "CreateInterface version=SteamClient020 cell=1 -> 0", "unload"}},
    FailureRow{"pipe=0", "570", "CreateSteamPipe failed \xE2\x80\x94 make sure Steam is running and signed in",
               {"load SteamAppId=570 SteamGameId=570", "CreateInterface version=SteamClient021 cell=0 -> client",
                "client.0 CreateSteamPipe -> 0", "unload"}},
    FailureRow{"user=0", "0570",
               "Steam refused to attach to AppID 0570.\n\nMake sure you are signed into Steam and own this game in your library.",
               {"load SteamAppId=0570 SteamGameId=0570", "CreateInterface version=SteamClient021 cell=0 -> client",
                "client.0 CreateSteamPipe -> 17", "client.2 ConnectToGlobalUser pipe=17 -> 0",
                "client.1 BReleaseSteamPipe pipe=17", "unload"}},
    FailureRow{"apps_versions=", "570", "failed to acquire ISteamApps interface from Steam",
               {"load SteamAppId=570 SteamGameId=570", "CreateInterface version=SteamClient021 cell=0 -> client",
                "client.0 CreateSteamPipe -> 17", "client.2 ConnectToGlobalUser pipe=17 -> 34",
                "client.15 GetISteamApps user=34 pipe=17 version=STEAMAPPS_INTERFACE_VERSION008 -> 0",
                "client.15 GetISteamApps user=34 pipe=17 version=STEAMAPPS_INTERFACE_VERSION009 -> 0",
                "client.4 ReleaseUser pipe=17 user=34", "client.1 BReleaseSteamPipe pipe=17", "unload"}}));

// The preferred version is asked for first, for both interfaces, and a refusal leads to the second
// one and not to an error.
TEST_F(Steam, OpensWithTheLowerVersionsWhenOnlyThoseAreServed) {
    FakeSteam steam = makeFakeSteam("client_versions=SteamClient020\napps_versions=STEAMAPPS_INTERFACE_VERSION009\n");
    auto session = OpenSteamSession("570");
    ASSERT_TRUE(session) << session.error().message;
    session->Close();
    EXPECT_EQ(steam.journal(),
              (Journal{"load SteamAppId=570 SteamGameId=570", "CreateInterface version=SteamClient021 cell=0 -> 0",
                       "CreateInterface version=SteamClient020 cell=1 -> client",  // the cell is not reset
                       "client.0 CreateSteamPipe -> 17", "client.2 ConnectToGlobalUser pipe=17 -> 34",
                       "client.15 GetISteamApps user=34 pipe=17 version=STEAMAPPS_INTERFACE_VERSION008 -> 0",
                       "client.15 GetISteamApps user=34 pipe=17 version=STEAMAPPS_INTERFACE_VERSION009 -> apps",
                       "client.4 ReleaseUser pipe=17 user=34", "client.1 BReleaseSteamPipe pipe=17", "unload"}));
}

TEST_F(Steam, CloseReleasesOnceAndTheEnvironmentStays) {
    FakeSteam steam = makeFakeSteam("");
    {
        // The inner block ends the session's life before the journal is read, so a second release
        // by the destructor would show up in it.
        auto session = OpenSteamSession("570");
        ASSERT_TRUE(session) << session.error().message;
        EXPECT_EQ(env(L"SteamAppId"), "570");
        EXPECT_EQ(env(L"SteamGameId"), "570");
        session->Close();
        session->Close();
    }  // and the destructor finds nothing left to release
    EXPECT_EQ(env(L"SteamAppId"), "570");
    EXPECT_EQ(env(L"SteamGameId"), "570");
    // One user release, one pipe release and one unload, although Close ran twice and the
    // destructor after it.
    EXPECT_EQ(steam.journal(), concat(kAttached, {"client.4 ReleaseUser pipe=17 user=34",
                                                  "client.1 BReleaseSteamPipe pipe=17", "unload"}));
}

TEST_F(Steam, IsAppInstalledAsksOnlyForUnsigned32BitNumbers) {
    // 4294967295 is the largest 32-bit number, so the upper limit itself must still be asked for.
    FakeSteam steam = makeFakeSteam("installed=570,4294967295\n");
    auto session = OpenSteamSession("570");
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->IsAppInstalled("570"));
    // Leading zeros are allowed and change nothing: the client is asked for 570.
    EXPECT_TRUE(session->IsAppInstalled("00570"));
    EXPECT_TRUE(session->IsAppInstalled("4294967295"));
    EXPECT_FALSE(session->IsAppInstalled("730"));
    // Signs, blanks, separators and hex are refused, even 0x23A, which is 570. 4294967296 is one
    // past the limit and would wrap to 0 in 32 bits; the last entry is the same number behind
    // leading zeros.
    for (const char* never : {"", "+570", "-1", " 570", "570 ", "5_70", "0x23A", "4294967296", "9999999999",
                              "00000000000000000004294967296"})
        EXPECT_FALSE(session->IsAppInstalled(never)) << never;
    session->Close();
    Journal asked;
    for (const auto& line : steam.journal())
        if (line.starts_with("apps.19")) asked.push_back(line);
    // Four questions for the four well-formed numbers. 730 is among them: its answer was no,
    // whereas the refused texts never reached the client.
    EXPECT_EQ(asked, (Journal{"apps.19 BIsAppInstalled appid=570 high=0", "apps.19 BIsAppInstalled appid=570 high=0",
                              "apps.19 BIsAppInstalled appid=4294967295 high=0", "apps.19 BIsAppInstalled appid=730 high=0"}));
}

TEST_F(Steam, SubscribedReadsOnlyTheLowestByte) {
    for (const char* answer : {"1", "0"}) {
        makeFakeSteam(std::string("subscribed=") + answer + "\n");
        // Not closed by hand here; the session's destructor does it at the end of each round.
        auto session = OpenSteamSession("570");
        ASSERT_TRUE(session);
        EXPECT_EQ(session->IsSubscribed(), answer[0] == '1');
    }
}

TEST_F(Steam, CurrentBetaName) {
    const std::string full(256, 'n');
    std::string fullHex;
    // 6e is the letter n, so the client fills all 256 bytes of the buffer and leaves no room for a
    // closing zero.
    for (int i = 0; i < 256; ++i) fullHex += "6e";
    // Scenario, expected name, and whether a beta is active. Without a usable name the answer is
    // "public" and false. In the last case the bytes are a, 0, b, 0, c, and reading stops at the
    // first zero.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"current=beta", "beta", true},
        {"current_result=0\ncurrent=beta", "public", false},  // the buffer is not read
        {"current=", "public", false},                          // yes, but nothing written
        {"current_hex=" + fullHex, full, true},                 // 256 bytes without a zero
        {"current_hex=6100620063", "a", true},
    };
    for (const auto& [scenario, name, isBeta] : cases) {
        FakeSteam steam = makeFakeSteam(scenario + "\n");
        auto session = OpenSteamSession("570");
        ASSERT_TRUE(session);
        const auto [gotName, gotBeta] = session->CurrentBetaName();
        EXPECT_EQ(gotName, name) << scenario;
        EXPECT_EQ(gotBeta, isBeta) << scenario;
        session->Close();
        // The first call after the five lines of opening. The buffer must be zeroed beforehand,
        // since the client may write nothing or leave out the closing zero.
        EXPECT_EQ(steam.journal()[5], "apps.15 GetCurrentBetaName size=256 zeroed=1");
    }
}

TEST_F(Steam, ListBetasKeepsIndexOrderAndSkipsRefusedIndexes) {
    // Exactly as long as the buffers for name and description, so neither has a closing zero and
    // both must be cut by length.
    const std::string name128(128, 'N'), description256(256, 'D');
    // A beta line holds name, description, flags and build ID. Index 1, "hidden", is refused by
    // the client, so three of the four entries should arrive.
    FakeSteam steam = makeFakeSteam("available=2\nprivate=1\nbeta=alpha|first|0|100\nbeta=hidden|x|1|2\n"
                                    "beta=|no name|255|4294967295\nbeta=" + name128 + "|" + description256 + "|7|8\n"
                                    "refuse_index=1\n");
    auto session = OpenSteamSession("570");
    ASSERT_TRUE(session);
    const BetaList list = session->ListBetas();
    session->Close();
    EXPECT_EQ(list.available, 2);
    EXPECT_EQ(list.privateCount, 1);
    ASSERT_EQ(list.branches.size(), 3u);
    EXPECT_EQ(list.branches[0].Name, "alpha");
    EXPECT_EQ(list.branches[0].Description, "first");
    EXPECT_EQ(list.branches[0].BuildID, 100u);
    EXPECT_EQ(list.branches[1].Name, "");  // an entry without a name stays
    EXPECT_EQ(list.branches[1].Flags, 255u);
    EXPECT_EQ(list.branches[1].BuildID, 4294967295u);
    EXPECT_EQ(list.branches[2].Name, name128);
    EXPECT_EQ(list.branches[2].Description, description256);
    Journal calls;
    for (const auto& line : steam.journal())
        if (line.starts_with("apps.3")) calls.push_back(line);
    // Index 1 was asked for and refused, and the loop still went on to 2 and 3. A refusal skips
    // one entry and does not end the list.
    EXPECT_EQ(calls, (Journal{"apps.30 GetNumBetas",
                              "apps.31 GetBetaInfo index=0 name_size=128 description_size=256 zeroed=1",
                              "apps.31 GetBetaInfo index=1 name_size=128 description_size=256 zeroed=1",
                              "apps.31 GetBetaInfo index=2 name_size=128 description_size=256 zeroed=1",
                              "apps.31 GetBetaInfo index=3 name_size=128 description_size=256 zeroed=1"}));
}

TEST_F(Steam, ListBetasAsksForAtMostAThousandIndexes) {
    // A client that claims two billion branches is not asked for each.
    FakeSteam steam = makeFakeSteam("num_betas=2147483647\nbeta=only|one|0|1\n");
    auto session = OpenSteamSession("570");
    ASSERT_TRUE(session);
    const BetaList list = session->ListBetas();
    session->Close();
    ASSERT_EQ(list.branches.size(), 1u);
    int asked = 0;
    for (const auto& line : steam.journal()) asked += line.starts_with("apps.31");
    // Counts the calls actually made, since the list alone would look the same without the limit.
    EXPECT_EQ(asked, 1000);
}

TEST_F(Steam, ListBetasWithNoOrNegativeTotalNeverAsksForEntries) {
    // A negative total must not turn into a huge unsigned count. The other two numbers are handed
    // on as they are, even the -1.
    for (const char* total : {"0", "-3"}) {
        FakeSteam steam = makeFakeSteam(std::string("num_betas=") + total + "\navailable=-1\nprivate=5\nbeta=x|y|0|0\n");
        auto session = OpenSteamSession("570");
        ASSERT_TRUE(session);
        const BetaList list = session->ListBetas();
        session->Close();
        EXPECT_TRUE(list.branches.empty());
        EXPECT_EQ(list.available, -1);
        EXPECT_EQ(list.privateCount, 5);
        for (const auto& line : steam.journal()) EXPECT_FALSE(line.starts_with("apps.31")) << total;
    }
}

TEST_F(Steam, SetActiveBetaPassesTheBytesAndOneZero) {
    FakeSteam steam = makeFakeSteam("set_active=1\n");
    auto session = OpenSteamSession("570");
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->SetActiveBeta("beta"));
    // The simulated client reports the branch just set as the current one, so the switch is also
    // seen through a second query.
    EXPECT_EQ(session->CurrentBetaName().first, "beta");
    session->Close();
    // 62 65 74 61 is "beta", followed by a single zero byte.
    EXPECT_EQ(steam.journal()[5], "apps.32 SetActiveBeta bytes=6265746100 -> 1");

    makeFakeSteam("set_active=0\n");
    auto refused = OpenSteamSession("570");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->SetActiveBeta("beta"));  // only the lowest byte counts
}

TEST(FromCStr, StopsAtZeroOrAtTheEnd) {
    // The length includes bytes behind the zero, which must not be read into the text.
    EXPECT_EQ(fromCStr("ab\0cd", 5), "ab");
    EXPECT_EQ(fromCStr("abcd", 4), "abcd");
    // The length is a limit even where the text goes on, so two bytes give "ab".
    EXPECT_EQ(fromCStr("abcd", 2), "ab");
    EXPECT_EQ(fromCStr("", 0), "");
}

}  // namespace
