// The table-driven parser that the fast one is checked against.
#pragma once

#include <string>
#include <string_view>

#include "uri.h"

namespace reference {

Result<LaunchRequest> ParseBranchletURI(std::string_view link);
std::string quote(std::string_view text);
std::string_view trimSpace(std::string_view text);
std::string toLower(std::string_view text);
bool equalFold(std::string_view a, std::string_view b);

}  // namespace reference
