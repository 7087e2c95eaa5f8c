/*
 * Lays out the command table in two columns: one pass over the rows finds the widest left cell, a
 * second prints them padded to it, between fixed opening and closing texts. The width depends on
 * the program's name, so it is worked out on each call.
 */
#include "help_text.h"

#include <algorithm>

namespace {

struct Row {
    std::string_view command;  // after the program's name
    std::string_view lines[2];  // the second may be empty
};

constexpr Row kRows[] = {
    {"", {"install, or offer to uninstall when run", "from the installed copy"}},
    {" --install", {"install for this user; prints the path"}},
    {" --uninstall", {"remove the branchlet:// registration"}},
    {" --inspect <appid>", {"print the game's subscription, install", "state, branch and beta branches"}},
    {" --check", {"check the install and Steam, one line each"}},
    {" <link>", {"handle one branchlet:// link"}},
    {" --help, -h, /?", {"print this text"}},
    {" --version", {"print the version"}},
};

}  // namespace

std::string helpText(std::string_view program) {
    std::size_t width = 0;
    for (const Row& row : kRows) width = std::max(width, program.size() + row.command.size());
    std::string text =
        "Branchlet opens branchlet:// links: it switches a Steam game to a beta branch\n"
        "and launches it, after asking you.\n"
        "\n";
    for (const Row& row : kRows) {
        std::string left = "  " + std::string(program) + std::string(row.command);
        for (std::string_view line : row.lines) {
            // A row given one string has an empty second one, which would otherwise print a line
            // of blanks.
            if (line.empty()) continue;
            // Two blanks of indent and two between the columns: for "branchlet" the widest cell
            // has 9 + 18 = 27 characters, so descriptions start after 31.
            left.resize(width + 4, ' ');
            text += left + std::string(line) + "\n";
            left.clear();
        }
    }
    text +=
        "\n"
        "Links, each with the optional query keys branch and args:\n"
        "  branchlet://run/<appid>[/<branch>][?branch=<name>][&args=<arguments>]\n"
        "  branchlet://<appid>[/<branch>][?branch=<name>][&args=<arguments>]\n"
        "\n"
        "Options are matched in any letter case. Exit status: 0, or 1 after a failure.\n";
    return text;
}
