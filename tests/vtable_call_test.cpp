// The typed slots against an in-process object with a function table:
// what reaches the function, and what the caller takes of its result.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "steam_session.h"

namespace {

template <typename Object, typename SlotType, typename... Args>
concept Callable = requires(Object object, SlotType slot, Args... args) { vtableCall(object, slot, args...); };

using Client = InterfaceObject<ISteamClient>;
using Apps = InterfaceObject<ISteamApps>;

// A slot belongs to one interface, takes its own arguments and answers as its type.
static_assert(Callable<Apps, decltype(steam_slots::IsSubscribed)>);
static_assert(!Callable<Client, decltype(steam_slots::IsSubscribed)>);
static_assert(!Callable<Apps, decltype(steam_slots::CreateSteamPipe)>);
static_assert(!Callable<Client, decltype(steam_slots::ReleaseUser), SteamUser, SteamPipe>);
static_assert(!Callable<Client, decltype(steam_slots::ConnectToGlobalUser), std::uintptr_t>);
static_assert(!Callable<Apps, decltype(steam_slots::SetActiveBeta)>);
static_assert(std::is_same_v<decltype(vtableCall(Apps{}, steam_slots::IsSubscribed)), bool>);
static_assert(std::is_same_v<decltype(vtableCall(Client{}, steam_slots::CreateSteamPipe)), SteamPipe>);
static_assert(std::is_same_v<decltype(vtableCall(Client{}, steam_slots::GetISteamApps, SteamUser{}, SteamPipe{}, "")), Apps>);
static_assert(std::is_same_v<decltype(vtableCall(Apps{}, steam_slots::GetNumBetas, nullptr, nullptr)), std::int32_t>);
static_assert(std::is_void_v<decltype(vtableCall(Client{}, steam_slots::ReleaseSteamPipe, SteamPipe{}))>);

std::uintptr_t g_result = 0;
std::string g_seen;

std::uintptr_t answer0(std::uintptr_t) { return g_result; }
std::uintptr_t answer2(std::uintptr_t, std::uintptr_t a, std::uintptr_t b) {
    g_seen = std::to_string(a) + " " + std::to_string(b);
    return g_result;
}
std::uintptr_t answer7(std::uintptr_t, std::uintptr_t a, std::uintptr_t b, std::uintptr_t, std::uintptr_t,
                       std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    return answer2(0, a, b);
}

struct FakeObject {
    const std::uintptr_t* table;
};

TEST(VtableCall, TakesOnlyWhatTheSlotsResultMeans) {
    // Each slot used here has a function of its own arity.
    std::uintptr_t table[40] = {};
    table[0] = reinterpret_cast<std::uintptr_t>(&answer0);
    table[4] = table[30] = reinterpret_cast<std::uintptr_t>(&answer2);
    table[31] = reinterpret_cast<std::uintptr_t>(&answer7);
    FakeObject object{table};
    const Apps apps{reinterpret_cast<std::uintptr_t>(&object)};
    const Client client{reinterpret_cast<std::uintptr_t>(&object)};

    struct Row {
        std::uintptr_t result;
        bool yes;
        std::int32_t count;
    };
    const Row rows[] = {
        {0x0, false, 0},
        {0x1, true, 1},
        {0xABCD00, false, 0xABCD00},        // noise above the lowest byte is no yes
        {0xDEAD00000003ull, true, 3},       // the count is the low 32 bits
        {0xFFFFFFFFull, true, -1},          // as a signed number
        {0x1234567800000000ull, false, 0},
    };
    for (const Row& row : rows) {
        g_result = row.result;
        EXPECT_EQ(vtableCall(apps, steam_slots::IsSubscribed), row.yes) << row.result;
        EXPECT_EQ(vtableCall(apps, steam_slots::GetNumBetas, nullptr, nullptr), row.count) << row.result;
        EXPECT_EQ(std::to_underlying(vtableCall(client, steam_slots::CreateSteamPipe)), row.result);
    }

    g_result = 1;
    vtableCall(client, steam_slots::ReleaseUser, SteamPipe{17}, SteamUser{34});
    EXPECT_EQ(g_seen, "17 34");
    // A signed 32-bit index reaches the function sign-extended, an AppID zero-extended.
    vtableCall(apps, steam_slots::GetBetaInfo, -1, nullptr, nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(g_seen, std::to_string(~std::uintptr_t{0}) + " 0");
}

}  // namespace
