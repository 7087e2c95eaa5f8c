// The simulated Steam client for the scripts (the demo, the benchmark),
// through the same publisher and journal reader as the tests use
// (support_windows.cpp):
//   simulated_steam publish <folder> [<scenario line>...]
//       puts the simulated steamclient64.dll with that scenario into
//       <folder>, publishes it as a running Steam does, and registers a
//       recorder in <folder> as the handler of steam:// links
//   simulated_steam point <dll>    publishes <dll> as Steam's library
//   simulated_steam switched <folder>
//       prints the branch the client was told to switch to, if any
//   simulated_steam launches <folder>
//       prints each steam:// link the recorder received, one a line
// Exit status: 0, or 2 for a wrong command line.
#include <windows.h>

#include <string>

#include "support_windows.h"

using namespace testing_support;

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring command = argv[1], folder = argv[2];
    if (command == L"publish") {
        std::string scenario;
        for (int i = 3; i < argc; ++i) scenario += narrowText(argv[i]) + "\n";
        ::CreateDirectoryW(folder.c_str(), nullptr);
        placeFakeSteam(folder, scenario);
        registerSteamRecorder(folder);
    } else if (command == L"point") {
        publishSteamLibrary(folder);
    } else if (command == L"switched") {
        const std::string hex = FakeSteam{folder, folder + L"\\steamclient64.dll"}.switchedBytes();
        std::string branch;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            const char byte = static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            if (byte == '\0') break;
            branch += byte;
        }
        if (!hex.empty()) printOut(branch + "\n");
    } else if (command == L"launches") {
        for (const auto& [time, link] : recordedLaunches(folder)) printOut(link + "\n");
    } else {
        return 2;
    }
    return 0;
}
