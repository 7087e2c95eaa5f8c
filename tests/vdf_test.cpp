// The reader of Valve's text key-value files: what it reads, and every
// hostile file it refuses with its reason.
#include <gtest/gtest.h>

#include <string>

#include "vdf.h"

namespace {

// The library path holds a non-ASCII letter, a comma and a space, which must come through
// unchanged.
const std::string kRegistry =
    "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n\t\t\t\t\"Steam\"\n"
    "\t\t\t\t{\n\t\t\t\t\t\"ActiveProcess\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"pid\"\t\t\"4242\"\n"
    "\t\t\t\t\t\t\"SteamClientDll64\"\t\t\"/home/p\xC3\xA4r, d/.steam/sdk64/steamclient.so\"\n"
    "\t\t\t\t\t}\n\t\t\t\t\t\"language\"\t\t\"english\"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";

// Nested keys are joined with '/' and lower-cased, so SteamClientDll64 is looked up as
// steamclientdll64; values keep their case.
TEST(Vdf, ReadsTheClientsRegistryByLowerCasedPaths) {
    auto values = vdf::parse(kRegistry);
    ASSERT_TRUE(values) << values.error().message;
    EXPECT_EQ(values->at("registry/hkcu/software/valve/steam/activeprocess/pid"), "4242");
    EXPECT_EQ(values->at("registry/hkcu/software/valve/steam/activeprocess/steamclientdll64"),
              "/home/p\xC3\xA4r, d/.steam/sdk64/steamclient.so");
    EXPECT_EQ(values->at("registry/hkcu/software/valve/steam/language"), "english");
    // Only keys with a text value become entries: pid, the library path and language. The blocks
    // around them add none.
    EXPECT_EQ(values->size(), 3u);

    // CR LF, no final line break, comments and empty blocks are read too.
    auto small = vdf::parse("// written by hand\r\n\"a\" { \"b\" \"\" \"c\" {} }");
    ASSERT_TRUE(small) << small.error().message;
    EXPECT_EQ(small->at("a/b"), "");
}

TEST(Vdf, RefusesWhatItDoesNotReadExactly) {
    struct Case {
        // A std::string with an explicit length lets a row hold NUL bytes; built from a plain
        // literal, the text would end at the first one.
        std::string text;
        std::string message;
    };
    // Forty blocks are opened and none closed, yet the expected message is the one about depth:
    // the limit of 32 is met before the end of the text.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "\"k\" { ";
    // Each row pins the exact message, and so which check wins: the row with NUL, 0x01 and 0x02
    // reports the NUL, not a control character. A quoted text that crosses a line break is
    // reported at the line where it starts. "pid" and "PID" collide because paths are lower-cased.
    // A '/' inside a key is refused, since the last row's single key would otherwise equal the
    // path of the nested pid.
    const Case cases[] = {
        {std::string(vdf::kMaxBytes + 1, ' '), "is larger than 1024 KiB"},
        {"\"a\" { \"b\" \"1\"", "line 1: the block \"a\" is not closed"},
        {"\"a\" { \"b\" \"1", "line 1: a quoted text is not closed"},
        {"\"a\" {\n \"b\" }", "line 2: the key \"b\" has no value"},
        {"\"a\"", "line 1: the key \"a\" has no value"},
        {"\"a\" \"1\" }", "line 1: a closing brace has no block to close"},
        {"{ \"a\" \"1\" }", "line 1: a block has no key before it"},
        {deep, "line 1: blocks nest deeper than 32"},
        {std::string("\"a\" \"\0\x01\x02\"", 9), "line 1: a NUL byte (a binary file?)"},
        {std::string("\0\0\0\x02VBKV", 8), "line 1: a NUL byte (a binary file?)"},
        {"\"a\" \"C:\\\\Steam\"", "line 1: a backslash escape, which is not read"},
        {"\"a\" \"say \\\"hi\\\"\"", "line 1: a backslash escape, which is not read"},
        {"\"a\" \"1\"\"2\"", "line 1: two quoted texts with nothing between them"},
        {"\"a\" \"two\nlines\"", "line 1: a quoted text runs past the end of its line"},
        {"a 1", "line 1: a token is not quoted"},
        {"\"a\" { \"pid\" \"1\" \"PID\" \"2\" }", "line 1: the key \"pid\" is given twice"},
        {"\"a\" \"\x1b]0;x\x07\"", "line 1: a control character"},
        {"\"registry/hkcu/software/valve/steam/activeprocess/pid\" \"1\"",
         "line 1: the key \"registry/hkcu/software/valve/steam/activeprocess/pid\" holds a '/'"},
    };
    for (const Case& c : cases) {
        auto values = vdf::parse(c.text);
        // Stops the test if a text is accepted, as there is then no error to read below.
        ASSERT_FALSE(values) << c.message;
        EXPECT_EQ(values.error().message, c.message);
    }
}

}  // namespace
