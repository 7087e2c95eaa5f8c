#include "check_report.h"

#include <string>

#include "platform.h"
#include "text.h"

namespace {

bool g_passed = true;

}  // namespace

void say(const char* format, std::initializer_list<std::string_view> details) {
    std::string line = *format == '+' ? "OK    " : *format == '-' ? "FAIL  " : "SKIP  ";
    g_passed = g_passed && *format == '+';
    const std::string_view* detail = details.begin();
    for (const char* c = format + 1; *c; ++c) {
        if (*c == '@') {
            line += consoleText(*detail);
            if ((detail++)->empty() && c[1] == ' ') ++c;
        } else if (*c == '*') {
            line += " Run " + std::string(kProgramName) + " --install to register it again.";
        } else {
            line += *c;
        }
    }
    writeStdout(line + '\n');
}

bool everyCheckPassed() { return g_passed; }
