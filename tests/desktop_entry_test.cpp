// The desktop entry's Exec: every path a user may install under comes back
// whole through the two unescaping steps that desktop entry readers apply.
#include <gtest/gtest.h>

#include <string>

#include "desktop_entry.h"

namespace {

TEST(DesktopEntry, ExecQuotesThePathAsDesktopEntryReadersUnquoteIt) {
    struct Row {
        const char* path;
        const char* exec;
    };
    // Two layers of escaping add up here. Inside the double quotes a quote, dollar sign or
    // backtick gets one backslash, and the string value then doubles it, so two stand before the
    // character. A backslash in the path becomes two, then four. A percent sign is doubled so that
    // it is not read as a field code; the closing %u is one and stays single.
    const Row rows[] = {
        {"/home/p/.local/share/branchlet/branchlet", "\"/home/p/.local/share/branchlet/branchlet\" %u"},
        {"/home/a b,c/\xC3\xA4/branchlet", "\"/home/a b,c/\xC3\xA4/branchlet\" %u"},
        {"/h/\"q\"/b", "\"/h/\\\\\"q\\\\\"/b\" %u"},
        {"/h/$HOME/`id`/b", "\"/h/\\\\$HOME/\\\\`id\\\\`/b\" %u"},
        {"/h/back\\slash/b", "\"/h/back\\\\\\\\slash/b\" %u"},
        {"/h/100%/%u/b", "\"/h/100%%/%%u/b\" %u"},
        {"/h/semi;colon=b", "\"/h/semi;colon=b\" %u"},
    };
    for (const Row& row : rows) {
        auto exec = execValue(row.path);
        ASSERT_TRUE(exec) << row.path << ": " << exec.error().message;
        EXPECT_EQ(*exec, row.exec) << row.path;
    }
}

TEST(DesktopEntry, RefusesAPathTheQuotingCannotCarry) {
    // Control characters and bytes that are not UTF-8 must give an error, not an altered path.
    for (const char* path : {"relative/branchlet", "", "/h/line\nbreak/b", "/h/tab\tb", "/h/cr\r/b", "/h/\x7f/b",
                             "/h/\xff\xfe/b"})
        EXPECT_FALSE(execValue(path)) << path;
}

TEST(DesktopEntry, TheEntryRegistersTheSchemeWithoutAMenuItem) {
    auto entry = desktopEntry("/p/branchlet");
    ASSERT_TRUE(entry);
    // The leading line break pins a key to the start of a line.
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nNoDisplay=true\n",
                             "\nMimeType=x-scheme-handler/branchlet;\n", "\nExec=\"/p/branchlet\" %u\n"})
        EXPECT_NE(entry->find(line), std::string::npos) << line;
}

}  // namespace
