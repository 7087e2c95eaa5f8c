// The first argument of a Windows command line, exactly as it was written.
#pragma once

#include <string_view>

// The shell starts a scheme's handler with its registered command, here
// "<exe>" "%1", the link put in place of %1 as it is. The C runtime's
// splitting rules then read a backslash before the closing quote as an
// escaped quote, so a link ending in '\' would arrive with a stray '"'.
// This takes the first argument after the program's name without those
// rules: the program's name ends at its closing quote (or the first blank
// when unquoted); after the blanks that follow, a quoted argument runs to
// the first '"' followed by a blank or the end (or to the end when there is
// none), an unquoted one to the first blank. Nothing is unescaped.
std::string_view rawFirstArgument(std::string_view commandLine);
