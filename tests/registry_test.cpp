// Registry access against the real registry of the private wine prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "lazy_windows.h"
#include "registry_windows.h"
#include "support_windows.h"

using namespace testing_support;

namespace {

// Both constants must name the same key: the wide form goes to the helpers that call the system
// directly, the UTF-8 form to the functions under test.
const std::wstring kKey = L"Software\\BranchletTest";
const std::string kKeyUtf8 = "Software\\BranchletTest";

// Counts every key handle the operations open, create and close, through
// the lazily bound procedures; afterwards each opened handle must have been
// closed exactly once and be unknown to the system.
struct KeyLedger {
    // A handle moves from live to closed when it is closed. The members are static because the
    // redirects are plain function pointers and carry no object.
    static inline std::vector<HKEY> live, closed;
    static inline int opens = 0, unknownCloses = 0;

    // The real procedure is reached through resolve(), not through the redirected entry; otherwise
    // this function would call itself without end.
    static LSTATUS WINAPI openKey(HKEY root, LPCWSTR sub, DWORD options, REGSAM sam, PHKEY out) {
        LSTATUS r = lazy::RegOpenKeyExW.resolve()(root, sub, options, sam, out);
        // A failed open yields no handle, so it counts nothing and there is nothing to close. The
        // comma keeps both steps under the one if.
        if (r == ERROR_SUCCESS) ++opens, live.push_back(*out);
        return r;
    }
    static LSTATUS WINAPI createKey(HKEY root, LPCWSTR sub, DWORD reserved, LPWSTR cls, DWORD options, REGSAM sam,
                                    const LPSECURITY_ATTRIBUTES sa, PHKEY out, LPDWORD disposition) {
        LSTATUS r = lazy::RegCreateKeyExW.resolve()(root, sub, reserved, cls, options, sam, sa, out, disposition);
        if (r == ERROR_SUCCESS) ++opens, live.push_back(*out);
        return r;
    }
    static LSTATUS WINAPI closeKey(HKEY key) {
        auto it = std::find(live.begin(), live.end(), key);
        // A second close of the same handle lands here too, because the first one took it out of
        // live. The call still goes on to the system.
        if (it == live.end()) ++unknownCloses;
        else live.erase(it), closed.push_back(key);
        return lazy::RegCloseKey.resolve()(key);
    }
    static void clear() {
        live.clear(), closed.clear();
        opens = unknownCloses = 0;
    }
};

// Redirects the lazily bound registry procedures to the ledger for the length of one test. The
// support helpers call the system procedures directly, so keys opened while preparing or checking
// values never enter the counts.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes what an aborted earlier run may have left, so that each test starts without the
        // key.
        deleteTree(HKEY_CURRENT_USER, kKey);
        KeyLedger::clear();
        lazy::RegOpenKeyExW.redirect(&KeyLedger::openKey);
        lazy::RegCreateKeyExW.redirect(&KeyLedger::createKey);
        lazy::RegCloseKey.redirect(&KeyLedger::closeKey);
    }
    void TearDown() override {
        lazy::RegOpenKeyExW.redirect(nullptr);
        lazy::RegCreateKeyExW.redirect(nullptr);
        lazy::RegCloseKey.redirect(nullptr);
        // SetUp does not redirect this one; single tests do. Resetting it here keeps a failing
        // stub out of the next test even when an assertion ends the test early.
        lazy::RegSetValueExW.redirect(nullptr);
        deleteTree(HKEY_CURRENT_USER, kKey);
    }
    // Every key the last operations opened is closed, once, and its handle
    // is no longer valid for the system.
    void expectAllClosed(int expectedOpens) {
        // The number covers the operations since the last call, because the ledger is cleared at
        // the end of this function.
        EXPECT_EQ(KeyLedger::opens, expectedOpens);
        EXPECT_TRUE(KeyLedger::live.empty()) << KeyLedger::live.size() << " key handles left open";
        EXPECT_EQ(KeyLedger::unknownCloses, 0);
        for (HKEY key : KeyLedger::closed) {
            // The ledger shows that a close was asked for; this shows that the system really gave
            // the handle up. Call it right after the operations, since a handle value can be
            // reused by a later open.
            DWORD flags = 0;
            EXPECT_FALSE(::GetHandleInformation(reinterpret_cast<HANDLE>(key), &flags)) << "handle still valid";
        }
        KeyLedger::clear();
    }
    // Stores any type with any byte count, including pairs the write functions would not produce.
    // The size is in bytes, not characters.
    void put(const std::wstring& name, DWORD type, const void* data, DWORD size) {
        setValue(HKEY_CURRENT_USER, kKey, name, type, data, size);
    }
};

TEST_F(Registry, LedgerTellsOpenFromClosedHandles) {
    // The leak check below relies on the system answering for a live key
    // handle and refusing a closed one.
    HKEY key = nullptr;
    // Opened directly, past the ledger, since this test is about the system's answers and not
    // about the counts.
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD flags = 0;
    EXPECT_TRUE(::GetHandleInformation(reinterpret_cast<HANDLE>(key), &flags));
    ::RegCloseKey(key);
    EXPECT_FALSE(::GetHandleInformation(reinterpret_cast<HANDLE>(key), &flags));
}

TEST_F(Registry, MissingKeyAndMissingValueGiveCode2) {
    const std::string missing = kKeyUtf8 + "\\Missing";
    // The message names the failed procedure, its key or value, and the system code; 2 is
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(readRegString(missing, "v").error().message, "RegOpenKeyExW(" + missing + ") failed: 2");
    EXPECT_EQ(readRegDWORD(missing, "v").error().message, "RegOpenKeyExW(" + missing + ") failed: 2");
    expectAllClosed(0);

    // Creates the key, so that the reads below get past the open and fail at the value.
    ASSERT_TRUE(writeRegString(kKeyUtf8, "other", "x"));
    expectAllClosed(1);
    EXPECT_EQ(readRegString(kKeyUtf8, "nope").error().message, "RegQueryValueExW(nope) failed: 2");
    EXPECT_EQ(readRegDWORD(kKeyUtf8, "nope").error().message, "RegQueryValueExW(nope) failed: 2");
    // A read that fails at the value has already opened the key, so both reads count and both must
    // close it.
    expectAllClosed(2);
}

TEST_F(Registry, ZeroLengthDataFailsWithCode0ButStoredEmptyTextReads) {
    // Zero bytes means that not even a NUL is stored. The query itself succeeds, hence code 0 in
    // the message, whereas an empty text written below is stored with its NUL.
    put(L"raw", REG_SZ, L"", 0);
    EXPECT_EQ(readRegString(kKeyUtf8, "raw").error().message, "RegQueryValueExW(raw) failed: 0");
    ASSERT_TRUE(writeRegString(kKeyUtf8, "empty", ""));
    auto empty = readRegString(kKeyUtf8, "empty");
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(*empty, "");
    expectAllClosed(3);
}

TEST_F(Registry, DwordReadAcceptsOnlyRegDword) {
    const DWORD value = 0x89ABCDEF;
    put(L"dword", REG_DWORD, &value, 4);
    // Two bytes marked REG_DWORD are accepted, and the missing upper half reads as zero: 0x1234
    // comes back as 0x00001234.
    const WORD half = 0x1234;
    put(L"short", REG_DWORD, &half, 2);
    put(L"sz4", REG_SZ, L"a", 4);       // 4 bytes: fits, wrong type
    put(L"sz8", REG_SZ, L"abc", 8);     // longer than 4 bytes
    const DWORD asBinary = 7;
    put(L"bin", REG_BINARY, &asBinary, 4);

    EXPECT_EQ(readRegDWORD(kKeyUtf8, "dword").value(), 0x89ABCDEFu);
    EXPECT_EQ(readRegDWORD(kKeyUtf8, "short").value(), 0x1234u);
    EXPECT_EQ(readRegDWORD(kKeyUtf8, "sz4").error().message, "RegQueryValueExW(sz4) failed: 0");
    // 234 is ERROR_MORE_DATA: eight bytes do not fit the four of a DWORD, so the query fails
    // before the type matters. The other two refusals follow a successful query and so carry code
    // 0.
    EXPECT_EQ(readRegDWORD(kKeyUtf8, "sz8").error().message, "RegQueryValueExW(sz8) failed: 234");
    EXPECT_EQ(readRegDWORD(kKeyUtf8, "bin").error().message, "RegQueryValueExW(bin) failed: 0");
    expectAllClosed(5);
}

// A text is read from the string types alone, up to its first NUL; every
// other type, and data longer than any path or command, is refused and the
// message says which.
TEST_F(Registry, StringReadTakesTheStringTypesUpToTheFirstNul) {
    put(L"nonul", REG_SZ, L"abc", 6);  // no terminating NUL stored
    // 14 characters and the NUL make 15 units, 30 bytes. The variable must come back unexpanded.
    put(L"expand", REG_EXPAND_SZ, L"%SystemRoot%\\x", 30);
    // Two texts of three characters, each with its NUL, and the literal's own closing NUL: 9
    // units, 18 bytes.
    put(L"twonuls", REG_MULTI_SZ, L"one\0two\0", 18);
    put(L"odd", REG_SZ, "a\0b", 3);  // odd byte count: the last byte is half a unit
    EXPECT_EQ(readRegString(kKeyUtf8, "nonul").value(), "abc");
    EXPECT_EQ(readRegString(kKeyUtf8, "expand").value(), "%SystemRoot%\\x");
    EXPECT_EQ(readRegString(kKeyUtf8, "twonuls").value(), "one");
    // The bytes 61 00 form the unit "a"; the lone 62 is completed with a zero byte to "b". The
    // result is the two letters "ab".
    EXPECT_EQ(readRegString(kKeyUtf8, "odd").value(), "a" "b");
    expectAllClosed(4);
}

TEST_F(Registry, StringReadRefusesOtherTypesAndHugeData) {
    // As UTF-16 these bytes would spell "ab", so the refusal can only come from the type.
    put(L"bin", REG_BINARY, "a\0b\0", 4);
    const DWORD number = 0x41;
    put(L"dword", REG_DWORD, &number, 4);
    // 0x8001 is 32769 units; with the NUL that is 32770 units or 65540 bytes, against 65536 in 64
    // KiB.
    const std::wstring huge(0x8001, L'x');  // with its NUL, 4 bytes past 64 KiB
    put(L"huge", REG_SZ, huge.c_str(), static_cast<DWORD>((huge.size() + 1) * 2));
    EXPECT_EQ(readRegString(kKeyUtf8, "bin").error().message, "RegQueryValueExW(bin) failed: not a string value (type 3)");
    EXPECT_EQ(readRegString(kKeyUtf8, "dword").error().message,
              "RegQueryValueExW(dword) failed: not a string value (type 4)");
    EXPECT_EQ(readRegString(kKeyUtf8, "huge").error().message,
              "RegQueryValueExW(huge) failed: 65540 bytes, longer than any path or command");
    expectAllClosed(3);
}

TEST_F(Registry, WritesCreateKeysAndRoundTripText) {
    // Three levels below the test key are missing, and one write has to create them all.
    const std::string deep = kKeyUtf8 + "\\a\\b\\c";
    // Mixes UTF-8 sequences of one to four bytes; the four-byte one becomes a surrogate pair. The
    // literal is split before "e" because the hex escape would otherwise take that letter as a
    // further digit.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x86\x92 \xE2\x80\xA2 \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC";
    ASSERT_TRUE(writeRegString(deep, "t\xC3\xA9xt", text));
    EXPECT_EQ(readRegString(deep, "t\xC3\xA9xt").value(), text);

    // The stored data is REG_SZ with its terminating NUL.
    DWORD type = 0, size = 0;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, (kKey + L"\\a\\b\\c").c_str(), L"t\u00e9xt", RRF_RT_ANY | RRF_NOEXPAND,
                             &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The text has 15 UTF-16 units, the surrogate pair counting as two, so 16 units with the NUL
    // and 32 bytes.
    EXPECT_EQ(size, (wideText(text).size() + 1) * 2);

    // An empty name addresses the key's default value. It is checked once past the code under test
    // and once through it.
    ASSERT_TRUE(writeRegString(kKeyUtf8, "", "default text"));
    EXPECT_EQ(getString(HKEY_CURRENT_USER, kKey, L"").value(), L"default text");
    EXPECT_EQ(readRegString(kKeyUtf8, "").value(), "default text");
    expectAllClosed(4);
}

// A DWORD write creates what is missing and replaces a value of another
// type under the name: a foreign value never blocks it.
TEST_F(Registry, DwordWriteStoresFourBytesOverAnyOldValue) {
    // 12 characters and the NUL, 26 bytes.
    put(L"was_text", REG_SZ, L"not a number", 26);
    put(L"was_binary", REG_BINARY, "\x01\x02\x03\x04\x05\x06", 6);
    const std::string deep = kKeyUtf8 + "\\x\\y";
    ASSERT_TRUE(writeRegDWORD(kKeyUtf8, "was_text", 1));
    ASSERT_TRUE(writeRegDWORD(kKeyUtf8, "was_binary", 0xFFFFFFFFu));
    ASSERT_TRUE(writeRegDWORD(deep, "", 0x89ABCDEFu));
    expectAllClosed(3);

    for (const auto& [subkey, name, value] : {std::tuple{kKey, L"was_text", 1u}, std::tuple{kKey, L"was_binary", 0xFFFFFFFFu},
                                              std::tuple{kKey + L"\\x\\y", L"", 0x89ABCDEFu}}) {
        // There is room for four bytes only, so a leftover of the longer old value would make the
        // query fail.
        DWORD type = 0, data = 0, size = sizeof data;
        ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), *name ? name : nullptr, RRF_RT_ANY, &type, &data, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(data, value);
    }
    EXPECT_EQ(readRegDWORD(deep, "").value(), 0x89ABCDEFu);
    expectAllClosed(1);

    // With access denied, creating the key fails with 5, ERROR_ACCESS_DENIED, and no handle is
    // counted.
    lockKey(kKey + L"\\locked");
    EXPECT_EQ(writeRegDWORD(kKeyUtf8 + "\\locked", "n", 1).error().message,
              "RegCreateKeyExW(" + kKeyUtf8 + "\\locked) failed: 5");
    // Access has to be given back before TearDown, which deletes the whole tree.
    unlockKey(kKey + L"\\locked");
    EXPECT_EQ(writeRegDWORD(kKeyUtf8, std::string("a\0b", 3), 1).error().message, "invalid argument");
    // Lets the key open normally and fails only the store, which reaches the error path that still
    // holds an open key.
    lazy::RegSetValueExW.redirect([](HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) -> LSTATUS { return 5; });
    EXPECT_EQ(writeRegDWORD(kKeyUtf8, "n", 1).error().message, "RegSetValueExW(n) failed: 5");
    // The name with a NUL and the failed store each opened the key; the locked key was never
    // opened.
    expectAllClosed(2);
}

TEST_F(Registry, TextWithNulIsInvalidArgumentAndTheKeyIsStillClosed) {
    // The length is given because a string built from the literal alone would end at the NUL, as
    // "a".
    const std::string nul("a\0b", 3);
    EXPECT_EQ(readRegString(kKeyUtf8 + nul, "v").error().message, "invalid argument");
    EXPECT_EQ(writeRegString(kKeyUtf8 + nul, "v", "x").error().message, "invalid argument");
    expectAllClosed(0);  // refused before any key was opened

    ASSERT_TRUE(writeRegString(kKeyUtf8, "v", "x"));
    EXPECT_EQ(readRegString(kKeyUtf8, nul).error().message, "invalid argument");
    EXPECT_EQ(readRegDWORD(kKeyUtf8, nul).error().message, "invalid argument");
    EXPECT_EQ(writeRegString(kKeyUtf8, nul, "x").error().message, "invalid argument");
    EXPECT_EQ(writeRegString(kKeyUtf8, "v", nul).error().message, "invalid argument");
    // One successful write and four refusals. Unlike a bad key path, a bad name or text is refused
    // after the key was opened, so each refusal must close it again.
    expectAllClosed(5);
    EXPECT_EQ(readRegString(kKeyUtf8, "v").value(), "x");  // nothing was overwritten
}

TEST_F(Registry, SetFailureNamesTheValueAndLeavesTheCreatedKey) {
    lazy::RegSetValueExW.redirect([](HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) -> LSTATUS { return 5; });
    EXPECT_EQ(writeRegString(kKeyUtf8 + "\\new", "", "x").error().message, "RegSetValueExW() failed: 5");
    EXPECT_EQ(writeRegString(kKeyUtf8 + "\\new", "name", "x").error().message, "RegSetValueExW(name) failed: 5");
    // The key is created before the value is set, and a failed set does not take it back.
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kKey + L"\\new"));
    expectAllClosed(2);
}

}  // namespace
