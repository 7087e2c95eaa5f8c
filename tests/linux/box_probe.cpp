// Shows one box through the Linux layer, as the program shows it, and
// prints its answer, for tests/linux/dialog_test.py to read:
//   box_probe question|error|information <text>
//   box_probe turn <wait-milliseconds> <text>   the question, asked holding the link turn
//   box_probe switch <arguments>   the launch flow's question for switching App 570 from
//                                  'public' to 'beta' with these arguments, unless the
//                                  core refuses them ("refused <lines>")
// prints "answer yes|no|didNotFit" for a question, "code N" for an OK box,
// and first "unseen" when a question could not be shown; "busy" or "gave up" when the
// turn was not had.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link_turn_linux.h"
#include "message_box.h"
#include "message_box_linux.h"
#include "question.h"

namespace {

int printAnswer(Answer answer) {
    if (linuxbox::questionUnseen()) std::puts("unseen");
    std::printf("answer %s\n", answer == Answer::yes ? "yes" : answer == Answer::no ? "no" : "didNotFit");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string_view mode = argv[1];
    if (mode == "question") return printAnswer(ask(argv[2]));
    if (mode == "switch") {
        const LaunchRequest request{"570", "beta", argv[2]};
        if (argumentsRefusal(request)) {
            std::printf("refused %zu\n", displayLineCount(request.Args));
            return 0;
        }
        return printAnswer(ask(branchQuestion(request, "public")));
    }
    if (mode == "turn" && argc >= 4) {
        const LinkTurn turn(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
        if (turn.busy() || turn.gaveUp()) {
            std::puts(turn.busy() ? "busy" : "gave up");
            return 0;
        }
        std::printf("turn %s\n", turn.held() ? "held" : "none");
        std::fflush(stdout);
        return printAnswer(ask(argv[3]));
    }
    const std::uint32_t flags = mode == "error" ? kBoxError : mode == "information" ? kBoxInformation : 0;
    if (!flags) return 2;
    const int code = showMessageBox(kBoxTitle, argv[2], flags);
    std::printf("code %d\n", code);
    return 0;
}
