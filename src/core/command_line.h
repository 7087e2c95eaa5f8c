// The arguments of a Windows command line, exactly as they were written.
#pragma once

#include <optional>
#include <string_view>

// The shell starts a scheme's handler with its registered command, here
// "<exe>" "%1", the link put in place of %1 as it is. The C runtime's
// splitting rules then read a backslash before the closing quote as an
// escaped quote, so a link ending in '\' would arrive with a stray '"'.
// This reads the arguments after the program's name without those rules:
// the program's name ends at its closing quote (or the first blank when
// unquoted); after the blanks that follow, a quoted argument runs to the
// first '"' followed by a blank or the end (or to the end when there is
// none), an unquoted one to the first blank. Nothing is unescaped.
//
// The argument at `index` (0 is the first after the program's name);
// nullopt when there are fewer. The options and the link are read with
// it, from the one command line, so "<exe>"--install "<link>" cannot be an
// option to one reader and a link to another.
std::optional<std::string_view> rawArgument(std::string_view commandLine, std::size_t index);

// True when `argument` is written as an option (it starts with '-' or '/'):
// one that is not among the program's options is refused as an unknown
// option, never read as a link.
bool looksLikeOption(std::string_view argument);
