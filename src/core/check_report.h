// The lines of the --check report, the same on every platform.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Writes one line of the report to standard output. The format's first
// character is its mark: '+' passed, '-' failed, '~' not checked; each '@'
// takes the next of `details`, shown as a console shows outside text
// (consoleText): a hostile value's control characters reach the console as
// escapes, and two blanks read as two; an empty one takes the blank after
// it along. A '*' is the advice to register again.
void say(const char* format, std::initializer_list<std::string_view> details = {});
// Whether every line so far passed: the report's exit status is 0 then.
bool everyCheckPassed();

// The last two lines of the Steam checks, alike on every platform: the
// client library at `library`, loaded as the session loads it unless
// `problem` already says why it cannot be (not published, not a file);
// then the client's interfaces, asked only while `usable` (Steam running)
// and the library loaded.
void checkSteamLibraryAndInterfaces(std::string_view library, std::string problem, bool usable);
