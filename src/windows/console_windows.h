// Standard output and error of a windowed program. Redirected to a file or
// a pipe, a stream gets the bytes unchanged. Without a standard handle (as
// when started from a command prompt without redirection) the text goes to
// the console of the process that started the program; started from
// Explorer or a browser there is none, and a write goes nowhere. A write
// that fails on a stream that is there (a full disk, a closed pipe) is
// remembered: outputFailed() then says so, and the run ends with status 1.
#pragma once

#include <string_view>

void writeStdout(std::string_view text);
// True when standard output is a console (a terminal a text could drive),
// not a file or a pipe.
bool stdoutIsConsole();
void writeStderr(std::string_view text);
bool outputFailed();
