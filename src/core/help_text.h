// The --help text, one for every platform: the README's command table,
// with the program named as its platform's users run it.
#pragma once

#include <string>
#include <string_view>

// Each line stays within the 80 columns of a default console for a program
// name of up to 13 characters ("Branchlet.exe").
std::string helpText(std::string_view program);
