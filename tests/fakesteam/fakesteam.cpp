// A simulated Steam client library, steamclient64.dll, for tests and the
// demo. It serves ISteamClient and ISteamApps objects with the slots the
// program uses, behaves as the scenario.txt beside it says, and appends
// every call with its arguments to journal.txt beside it:
//   <FILETIME in 100 ns units> <event>
//
// scenario.txt holds key=value lines:
//   client_versions=SteamClient021,SteamClient020   versions CreateInterface serves
//   apps_versions=STEAMAPPS_INTERFACE_VERSION008,... versions slot 15 serves
//   pipe=1  user=1              handles slots 0 and 2 return (0 refuses)
//   current_result=1            what slot 15 of ISteamApps answers
//   current=beta | current_hex=6265   the name it writes (hex: raw bytes)
//   subscribed=1  installed=570,730
//   num_betas=N  available=N  private=N   (num_betas defaults to the beta lines)
//   beta=name|description|flags|buildid   one per index, in order
//   refuse_index=1,2            indexes slot 31 refuses
//   set_active=1                slot 32 accepts; the current name follows it,
//                               in this process and in later loads (the
//                               scenario gains a current= line)
// Every other slot is present and journals "unexpected <object>.<slot>".
//
// Built as steamclient64.dll for the Windows lane and as steamclient.so
// for the Linux lane; only the file, clock and environment calls differ.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#ifdef FAKESTEAM_DEPENDENCY
// The loader must find this import before any code here runs, so the library loads only if the
// dependency is found. The returned text ends up in the journal's load line.
extern "C" __declspec(dllimport) const char* fakesteamDependency();
#endif

namespace {

using Word = std::uintptr_t;

#ifdef _WIN32
// Holds the folder without a trailing separator. It must be set before loaded() runs, because the
// scenario and journal paths are both built from it.
std::wstring g_folder;
// Pasting L onto the argument makes it a wide literal, so callers write one narrow literal for
// both platforms. The argument must be a literal, not a variable.
#define FAKESTEAM_FILE(name) (g_folder + L"\\" L##name)
#else
std::string g_folder;
#define FAKESTEAM_FILE(name) (g_folder + "/" name)
#endif

// The initial values apply to each key the scenario leaves out. Repeated scalar keys overwrite one
// another, while installed, beta and refuse_index lines add to their lists.
struct Scenario {
    std::vector<std::string> clientVersions{"SteamClient021", "SteamClient020"};
    std::vector<std::string> appsVersions{"STEAMAPPS_INTERFACE_VERSION008", "STEAMAPPS_INTERFACE_VERSION009"};
    // The handles are journaled in decimal, so the default pipe 0x11 appears as 17 and the default
    // user 0x22 as 34.
    Word pipe = 0x11, user = 0x22;
    bool currentResult = true;
    std::string current;
    bool subscribed = true;
    std::vector<std::uint32_t> installed;
    // Tells an explicit num_betas=0 from a missing line; only the missing line makes the count
    // follow the beta lines.
    bool numBetasSet = false;
    std::int32_t numBetas = 0, available = 0, privateCount = 0;
    struct Beta {
        std::string name, description;
        std::uint32_t flags = 0, build = 0;
    };
    std::vector<Beta> betas;
    std::vector<std::int32_t> refused;
    bool setActive = false;
} g_scenario;

// Gives two lowercase digits per byte, high nibble first. The bytes are read as unsigned so that
// values from 0x80 up don't turn into negative indexes into digits.
std::string hexBytes(const void* data, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<const unsigned char*>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Turns each pair of digits into one byte, so 6265 becomes the two bytes "be". The loop condition
// needs a full pair, so a lone last digit is dropped.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Keeps empty parts: "a,,b" gives "a", "" and "b". Empty text gives one empty part rather than
// none, which is why callers check for empty values or skip empty parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

#ifdef _WIN32
// A file that can't be opened reads as empty text, so a missing scenario leaves the defaults in
// force. ReadFile reports the end of the file as success with zero bytes, hence the second half of
// the loop condition.
std::string readAll(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string data;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) data.append(chunk, got);
    ::CloseHandle(file);
    return data;
}

// Append access without general write access makes the system put each write at the current end of
// the file, and the share flags let other processes hold it open for writing too. With create
// false, a missing file stays missing and the text is dropped.
void append(const std::wstring& path, const std::string& text, bool create) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                create ? OPEN_ALWAYS : OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

// FILETIME, in 100 ns units.
std::uint64_t now() {
    FILETIME ft;
    ::GetSystemTimePreciseAsFileTime(&ft);
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::string environment(const wchar_t* name) {
    wchar_t buffer[256];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 256);
    // On success the count leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. So 255 characters still fit, and 256 or more means nothing
    // usable was copied.
    if (n == 0 || n >= 256) return "<unset>";
    std::string out;
    for (DWORD i = 0; i < n; ++i) out += static_cast<char>(buffer[i] < 128 ? buffer[i] : '?');
    return out;
}
#define FAKESTEAM_ENV(name) environment(L##name)
#else
std::string readAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string data;
    char chunk[4096];
    // Ends at zero, the end of the file, and at a negative result, an error; whatever was read
    // until then is returned.
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) data.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
    return data;
}

void append(const std::string& path, const std::string& text, bool create) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0) return;
    // One write per line: O_APPEND keeps lines of several processes whole.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// The realtime clock, in 100 ns units, as on Windows.
std::uint64_t now() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    // One second is 10,000,000 units, so 1 s and 500 ns gives 10000005. The count starts at the
    // Unix epoch, not at FILETIME's 1601, so compare these stamps only with others from this
    // clock.
    return static_cast<std::uint64_t>(t.tv_sec) * 10000000u + static_cast<std::uint64_t>(t.tv_nsec) / 100u;
}

std::string environment(const char* name) {
    const char* value = ::getenv(name);
    if (!value || std::strlen(value) >= 256) return "<unset>";
    std::string out;
    // Without the unsigned cast, a platform with signed char would see bytes above 127 as negative
    // and let them through the test.
    for (const char* c = value; *c; ++c) out += static_cast<unsigned char>(*c) < 128 ? *c : '?';
    return out;
}
#define FAKESTEAM_ENV(name) environment(name)
#endif

// Opens, writes and closes the file for each event, so lines already written remain if the process
// later crashes. g_folder must be set first.
void journal(const std::string& event) {
    append(FAKESTEAM_FILE("journal.txt"), std::to_string(now()) + " " + event + "\n", true);
}

// Applies the lines from top to bottom, so the last value of a scalar key wins. setActiveBeta
// relies on this: the lines it appends override an earlier current or current_hex.
void loadScenario() {
    for (std::string line : split(readAll(FAKESTEAM_FILE("scenario.txt")), '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Splits at the first equals sign, so a value may contain more of them. Lines without one,
        // blank lines included, are skipped.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        Scenario& s = g_scenario;
        // Base 0 lets the prefix choose the radix: 17 and 0x11 are the same number, while 010 is
        // octal and means 8.
        auto number = [&] { return static_cast<std::int64_t>(std::stoll(value, nullptr, 0)); };
        // An empty value has to become an empty list, so that no version is served; split would
        // return a list holding one empty name.
        if (key == "client_versions") s.clientVersions = value.empty() ? std::vector<std::string>{} : split(value, ',');
        else if (key == "apps_versions") s.appsVersions = value.empty() ? std::vector<std::string>{} : split(value, ',');
        else if (key == "pipe") s.pipe = static_cast<Word>(number());
        else if (key == "user") s.user = static_cast<Word>(number());
        else if (key == "current_result") s.currentResult = number() != 0;
        else if (key == "current") s.current = value;
        else if (key == "current_hex") s.current = fromHex(value);
        else if (key == "subscribed") s.subscribed = number() != 0;
        else if (key == "installed") {
            for (const auto& id : split(value, ','))
                if (!id.empty()) s.installed.push_back(static_cast<std::uint32_t>(std::stoul(id)));
        } else if (key == "num_betas") s.numBetasSet = true, s.numBetas = static_cast<std::int32_t>(number());
        else if (key == "available") s.available = static_cast<std::int32_t>(number());
        else if (key == "private") s.privateCount = static_cast<std::int32_t>(number());
        else if (key == "beta") {
            auto fields = split(value, '|');
            // Pads missing fields with empty strings, so beta=public alone gets no description,
            // flags 0 and build 0. Fields after the fourth are dropped.
            fields.resize(4);
            s.betas.push_back({fields[0], fields[1], static_cast<std::uint32_t>(std::stoul(fields[2].empty() ? "0" : fields[2], nullptr, 0)),
                               static_cast<std::uint32_t>(std::stoul(fields[3].empty() ? "0" : fields[3]))});
        } else if (key == "refuse_index") {
            for (const auto& i : split(value, ','))
                if (!i.empty()) s.refused.push_back(std::stoi(i));
        } else if (key == "set_active") s.setActive = number() != 0;
    }
    if (!g_scenario.numBetasSet) g_scenario.numBetas = static_cast<std::int32_t>(g_scenario.betas.size());
}

// A size of zero counts as all zero and the buffer isn't touched. Otherwise the bytes must be
// readable up to the first nonzero one.
bool allZero(const char* buffer, Word size) {
    for (Word i = 0; i < size; ++i)
        if (buffer[i] != 0) return false;
    return true;
}

// ---- the interface objects --------------------------------------------------

struct Object {
    // Comes first, where a C++ object with virtual functions keeps its table pointer, so a caller
    // can fetch slot n from the table and call it with the object as first argument.
    const Word* table;
};

// Must exceed the highest slot that buildTables fills, 32. Slots from there up to 63 still journal
// a stray call.
constexpr std::size_t kSlots = 64;

// A called slot isn't told its own number, so each slot gets its own instantiation with the number
// built in.
template <std::size_t Slot>
Word unexpectedClient(Object*) {
    journal("unexpected client." + std::to_string(Slot));
    return 0;
}
template <std::size_t Slot>
Word unexpectedApps(Object*) {
    journal("unexpected apps." + std::to_string(Slot));
    return 0;
}

// The fold expression runs one assignment per index and so fills each entry with the function for
// that slot. The array is wrapped in a struct because a function can't return a bare array.
template <std::size_t... Slots>
auto makeTable(std::index_sequence<Slots...>, bool client) {
    struct Table {
        Word entries[kSlots];
    } table{};
    ((table.entries[Slots] = client ? reinterpret_cast<Word>(&unexpectedClient<Slots>)
                                    : reinterpret_cast<Word>(&unexpectedApps<Slots>)),
     ...);
    return table;
}

// Both tables hold zeros until buildTables runs, so no object may be handed out before that.
Word g_clientTable[kSlots];
Word g_appsTable[kSlots];
// Only CreateInterface uses this object, and FAKESTEAM_NO_EXPORT removes that function.
[[maybe_unused]] Object g_client{g_clientTable};
Object g_apps{g_appsTable};

// ISteamClient
Word createSteamPipe(Object*) {
    journal("client.0 CreateSteamPipe -> " + std::to_string(g_scenario.pipe));
    return g_scenario.pipe;
}
Word releaseSteamPipe(Object*, Word pipe) {
    journal("client.1 BReleaseSteamPipe pipe=" + std::to_string(pipe));
    return 1;
}
Word connectToGlobalUser(Object*, Word pipe) {
    journal("client.2 ConnectToGlobalUser pipe=" + std::to_string(pipe) + " -> " + std::to_string(g_scenario.user));
    return g_scenario.user;
}
Word releaseUser(Object*, Word pipe, Word user) {
    journal("client.4 ReleaseUser pipe=" + std::to_string(pipe) + " user=" + std::to_string(user));
    return 0;
}
// The version arrives as a machine word holding the address of a terminated string. Only an exact
// match with a listed name is served, and each served version gets the same object and table.
Word getISteamApps(Object*, Word user, Word pipe, Word version) {
    const std::string v = reinterpret_cast<const char*>(version);
    bool served = false;
    for (const auto& s : g_scenario.appsVersions) served |= s == v;
    journal("client.15 GetISteamApps user=" + std::to_string(user) + " pipe=" + std::to_string(pipe) + " version=" + v +
            (served ? " -> apps" : " -> 0"));
    return served ? reinterpret_cast<Word>(&g_apps) : 0;
}

// ISteamApps
Word isSubscribed(Object*) {
    journal("apps.0 BIsSubscribed -> " + std::to_string(g_scenario.subscribed));
    // Only the lowest byte carries the answer; the rest is noise on purpose.
    return g_scenario.subscribed ? 0xABCD01 : 0xABCD00;
}
Word getCurrentBetaName(Object*, Word buffer, Word size) {
    char* out = reinterpret_cast<char*>(buffer);
    // The check runs before anything is written, so the journal shows whether the caller had
    // cleared the buffer.
    journal("apps.15 GetCurrentBetaName size=" + std::to_string(size) + " zeroed=" + std::to_string(allZero(out, size)));
    // As in isSubscribed, the low byte is the answer: 0xFF00 means no though the whole word is
    // nonzero. The buffer stays as the caller left it.
    if (!g_scenario.currentResult) return 0xFF00;
    // Copies no terminator. A shorter name ends only where the caller's own zeros follow, and
    // "beta" in a 4-byte buffer fills it with no end mark.
    std::memcpy(out, g_scenario.current.data(), std::min<std::size_t>(size, g_scenario.current.size()));
    return 0xFF01;
}
Word isAppInstalled(Object*, Word appID) {
    const auto id = static_cast<std::uint32_t>(appID);
    bool yes = false;
    for (auto i : g_scenario.installed) yes |= i == id;
    // The high half shows whether the caller passed more than a 32-bit id: 0x10000023A is
    // journaled as appid=570 high=1.
    journal("apps.19 BIsAppInstalled appid=" + std::to_string(id) + " high=" + std::to_string(appID >> 32));
    // Bit 32 is set in both answers, so a caller that tests the full word instead of the low byte
    // would take a no for a yes.
    return yes ? 0x100000001ull : 0x100000000ull;
}
// Both arguments are addresses of 32-bit cells. The count is made unsigned before merging so that
// a negative one can't spread into the high half: -1 returns 0xDEADFFFFFFFF.
Word getNumBetas(Object*, Word available, Word privateCount) {
    journal("apps.30 GetNumBetas");
    *reinterpret_cast<std::int32_t*>(available) = g_scenario.available;
    *reinterpret_cast<std::int32_t*>(privateCount) = g_scenario.privateCount;
    // The count is the low 32 bits; the high ones are noise.
    return 0xDEAD00000000ull | static_cast<std::uint32_t>(g_scenario.numBetas);
}
Word getBetaInfo(Object*, Word index, Word flags, Word build, Word name, Word nameSize, Word description,
                 Word descriptionSize) {
    // Only the low 32 bits count, read as signed, so 0xFFFFFFFF becomes -1 and is refused below.
    const auto i = static_cast<std::int32_t>(index);
    char* nameOut = reinterpret_cast<char*>(name);
    char* descriptionOut = reinterpret_cast<char*>(description);
    // Reads the output cells and buffers before they are filled, so the caller must pass valid
    // memory even for an index that will be refused.
    const bool zeroed = *reinterpret_cast<std::uint32_t*>(flags) == 0 && *reinterpret_cast<std::uint32_t*>(build) == 0 &&
                        allZero(nameOut, nameSize) && allZero(descriptionOut, descriptionSize);
    journal("apps.31 GetBetaInfo index=" + std::to_string(i) + " name_size=" + std::to_string(nameSize) +
            " description_size=" + std::to_string(descriptionSize) + " zeroed=" + std::to_string(zeroed));
    // The limit is the number of beta lines, not num_betas. With num_betas=5 and two beta lines,
    // indexes 2 to 4 are announced but refused.
    bool refused = i < 0 || i >= static_cast<std::int32_t>(g_scenario.betas.size());
    for (auto r : g_scenario.refused) refused |= r == i;
    // A refusal leaves the cells and buffers untouched.
    if (refused) return 0;
    const auto& beta = g_scenario.betas[static_cast<std::size_t>(i)];
    *reinterpret_cast<std::uint32_t*>(flags) = beta.flags;
    *reinterpret_cast<std::uint32_t*>(build) = beta.build;
    std::memcpy(nameOut, beta.name.data(), std::min<std::size_t>(nameSize, beta.name.size()));
    std::memcpy(descriptionOut, beta.description.data(), std::min<std::size_t>(descriptionSize, beta.description.size()));
    return 1;
}
Word setActiveBeta(Object*, Word name) {
    const char* text = reinterpret_cast<const char*>(name);
    const std::size_t n = std::strlen(text);
    // One byte more than the length is dumped so that the terminator shows: "beta" is journaled as
    // 6265746100.
    journal("apps.32 SetActiveBeta bytes=" + hexBytes(text, n + 1) + " -> " + std::to_string(g_scenario.setActive));
    if (g_scenario.setActive) {
        // The switch outlives this process, as it does in Steam: a later
        // load reads the new branch.
        g_scenario.current = text;
        // Needed when the scenario began with current_result=0; otherwise the new name would never
        // be reported.
        g_scenario.currentResult = true;
        // The leading newline keeps the first key off an unfinished last line, and the blank line
        // it may leave is skipped on loading. The file is not created if it is missing.
        append(FAKESTEAM_FILE("scenario.txt"), "\ncurrent_result=1\ncurrent=" + g_scenario.current + "\n", false);
    }
    // 0x100 is a refusal whose low byte is zero although the word is not.
    return g_scenario.setActive ? 1 : 0x100;
}

// Fills each slot with its journaling default first and then overwrites the served ones; the other
// order would wipe them out. The indexes are the contract with callers, which find functions by
// position alone.
void buildTables() {
    const auto client = makeTable(std::make_index_sequence<kSlots>{}, true);
    const auto apps = makeTable(std::make_index_sequence<kSlots>{}, false);
    std::memcpy(g_clientTable, client.entries, sizeof g_clientTable);
    std::memcpy(g_appsTable, apps.entries, sizeof g_appsTable);
    g_clientTable[0] = reinterpret_cast<Word>(&createSteamPipe);
    g_clientTable[1] = reinterpret_cast<Word>(&releaseSteamPipe);
    g_clientTable[2] = reinterpret_cast<Word>(&connectToGlobalUser);
    g_clientTable[4] = reinterpret_cast<Word>(&releaseUser);
    g_clientTable[15] = reinterpret_cast<Word>(&getISteamApps);
    g_appsTable[0] = reinterpret_cast<Word>(&isSubscribed);
    g_appsTable[15] = reinterpret_cast<Word>(&getCurrentBetaName);
    g_appsTable[19] = reinterpret_cast<Word>(&isAppInstalled);
    g_appsTable[30] = reinterpret_cast<Word>(&getNumBetas);
    g_appsTable[31] = reinterpret_cast<Word>(&getBetaInfo);
    g_appsTable[32] = reinterpret_cast<Word>(&setActiveBeta);
}

}  // namespace

#ifdef _WIN32
#define FAKESTEAM_EXPORT __declspec(dllexport)
#else
#define FAKESTEAM_EXPORT __attribute__((visibility("default")))
#endif

#ifndef FAKESTEAM_NO_EXPORT
// C linkage keeps the exported name unmangled, so it can be looked up as plain text. The return
// cell is journaled before it is overwritten, so the caller must pass a valid, initialised one.
extern "C" FAKESTEAM_EXPORT void* CreateInterface(const char* version, std::int32_t* returnCode) {
    const std::string v = version;
    bool served = false;
    for (const auto& s : g_scenario.clientVersions) served |= s == v;
    journal("CreateInterface version=" + v + " cell=" + std::to_string(*returnCode) + (served ? " -> client" : " -> 0"));
    // A refusal writes a code, so a test can tell whether the cell was reset.
    *returnCode = served ? 0 : 1;
    return served ? &g_client : nullptr;
}
#endif

namespace {

// Runs once per load, after g_folder is set. The tables and scenario are ready before the load
// line is written and before a caller can ask for an interface.
void loaded() {
    buildTables();
    loadScenario();
    std::string line = "load SteamAppId=" + FAKESTEAM_ENV("SteamAppId") + " SteamGameId=" + FAKESTEAM_ENV("SteamGameId");
#ifdef FAKESTEAM_DEPENDENCY
    line += std::string(" dependency=") + fakesteamDependency();
#endif
    journal(line);
}

}  // namespace

#ifdef _WIN32
// The C runtime constructs the globals before the attach call and destroys them after the detach
// call, so g_folder and g_scenario are usable in both.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH];
        const DWORD n = ::GetModuleFileNameW(instance, path, MAX_PATH);
        g_folder.assign(path, n);
        // Cuts the file name and the separator before it, since FAKESTEAM_FILE adds its own:
        // C:\x\steamclient64.dll becomes C:\x.
        g_folder.resize(g_folder.find_last_of(L'\\'));
        loaded();
    } else if (reason == DLL_PROCESS_DETACH) {
        journal("unload");
    }
    return TRUE;
}
#else
namespace {

// Defined after every global of this file, so it is initialised after
// them (and destroyed before them) when the library is loaded.
struct Loader {
    Loader() {
        Dl_info info{};
        // Asking for the address of a function in this library yields the path of the library
        // itself, not that of the program that loaded it.
        if (::dladdr(reinterpret_cast<void*>(&loaded), &info) && info.dli_fname) {
            g_folder = info.dli_fname;
            g_folder.resize(g_folder.find_last_of('/'));
        }
        loaded();
    }
    // Globals are destroyed in reverse order, so g_folder still exists when this last line is
    // written.
    ~Loader() { journal("unload"); }
} g_loader;

}  // namespace
#endif
