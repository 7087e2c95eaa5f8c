#include "desktop_entry.h"

#include "text.h"
#include "unicode.h"

namespace {

bool validUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const unicode::Decoded step = unicode::decodeUtf8(text, at);
        if (!step.valid) return false;
        at += step.size;
    }
    return true;
}

}  // namespace

Result<std::string> execValue(std::string_view program) {
    if (!program.starts_with('/')) return fail("the program's path " + quote(program) + " is not absolute");
    if (!validUtf8(program)) return fail("the program's path " + quote(program) + " is not UTF-8 text");
    std::string value = "\"";
    for (const char c : program) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return fail("the program's path " + quote(program) +
                        " holds a control character, which a desktop entry's Exec cannot carry");
        // Inside a quoted argument these four take a backslash; the string
        // escape of the file is applied before that quoting is read, so
        // each backslash is written twice.
        if (c == '"' || c == '`' || c == '$') value += "\\\\";
        if (c == '\\') value += "\\\\\\";
        // A field code starts with '%'; "%%" is a literal one.
        if (c == '%') value += '%';
        value += c;
    }
    return value + "\" %u";
}

Result<std::string> desktopEntry(std::string_view program) {
    auto exec = execValue(program);
    if (!exec) return std::unexpected(exec.error());
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Branchlet\n"
           "Comment=Opens branchlet:// links: switches a Steam game to a beta branch and launches it\n"
           "Exec=" + *exec + "\n"
           "NoDisplay=true\n"
           "Terminal=false\n"
           "MimeType=" + std::string(kSchemeType) + ";\n";
}
