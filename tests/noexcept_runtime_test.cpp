// What the exe does where libstdc++ would throw: it ends at once with
// __fastfail's status, the crash that Windows Error Reporting records, and
// never runs on. The test program links the same replacements.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// STATUS_STACK_BUFFER_OVERRUN: the status of every __fastfail.
const auto kFailFast = ::testing::ExitedWithCode(static_cast<int>(0xC0000409));

template <typename T>
void use(const T& value) {
    volatile auto sink = &value;
    (void)sink;
}

TEST(FailFast, WhereTheLibraryWouldThrow) {
    EXPECT_EXIT(use(std::vector<int>().at(1)), kFailFast, "");
    EXPECT_EXIT(use(std::string("ab").substr(3)), kFailFast, "");
    EXPECT_EXIT(std::string().reserve(std::string().max_size() + 1), kFailFast, "");
}

TEST(FailFast, OutOfMemoryAndAbort) {
    EXPECT_EXIT(use(::operator new(std::size_t(1) << 62)), kFailFast, "");
    EXPECT_EXIT(std::abort(), kFailFast, "");
}

}  // namespace
