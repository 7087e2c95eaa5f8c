// Opening a link through the shell. The link is UTF-8, converted at the call.
#pragma once

#include <string_view>

#include "error.h"

// Asks the shell to open `link` ("open", SW_SHOWNORMAL). A result above 32
// is success; otherwise "ShellExecuteW failed with code %d".
[[nodiscard]] Status openShellURI(std::string_view link);
