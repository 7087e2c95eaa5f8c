// The system's own text for a Windows error code, as the messages of the
// file, library and environment operations quote it.
#pragma once

#include <string>

// FormatMessageW's text for `code`, without its line break; "Windows error
// <code>" when the system has none.
std::string systemMessage(unsigned long code);
