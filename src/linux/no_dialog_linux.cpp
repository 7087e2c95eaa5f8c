// Until the GTK dialog of this layer lands: every box's text goes to
// standard error, and a question is never answered Yes, so nothing is
// switched or launched without it.
#include "message_box.h"
#include "platform.h"

#include <string>

int showMessageBox(std::string_view title, std::string_view text, std::uint32_t) {
    writeStderr(std::string(title) + ": " + std::string(text) + "\n");
    return 0;
}

Answer ask(std::string_view question) {
    showMessageBox(kBoxTitle, question, kBoxQuestion);
    return Answer::no;
}
