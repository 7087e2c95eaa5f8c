// Standard output and error of a windowed program. Started from Explorer
// or a browser it has no standard handles at all; a write then goes
// nowhere, and a failed write is ignored.
#pragma once

#include <string_view>

void writeStdout(std::string_view text);
void writeStderr(std::string_view text);
