/*
 * Turns a question's answer into yes, no or an error.
 */
#include "launch_flow.h"

Result<bool> goesOn(Answer answer) {
    if (answer == Answer::didNotFit) return fail(std::string(kQuestionDidNotFit));
    return answer == Answer::yes;
}
