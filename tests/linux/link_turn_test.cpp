// The one-link lock on Linux: its file, its refusals, and what happens to a
// waiter while another process holds the turn or after it died.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "link_turn_linux.h"

namespace fs = std::filesystem;

namespace {

// A private runtime folder (0700, as the XDG rules make it) in
// XDG_RUNTIME_DIR for the test's lifetime.
class LinkTurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "link turn é, XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        lock = folder / "branchlet-link.lock";
    }
    void TearDown() override {
        for (const pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        fs::remove_all(folder);
    }

    // A process that takes the turn and holds it until killed; returns once
    // it holds it.
    pid_t holder() {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            const LinkTurn turn(0);
            const char held = turn.held() ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(held, 'y');
        children.push_back(child);
        return child;
    }

    fs::path folder, lock;
    std::vector<pid_t> children;
};

TEST_F(LinkTurnTest, TheFirstRunHoldsTheTurnInAFileOnlyItsUserCanOpen) {
    const LinkTurn turn(0);
    EXPECT_TRUE(turn.held());
    EXPECT_FALSE(turn.gaveUp());
    struct stat file {};
    ASSERT_EQ(::lstat(lock.c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_F(LinkTurnTest, AWaiterGivesUpWhileAnotherRunHoldsTheTurnAndTakesItOnceTheHolderDied) {
    const pid_t other = holder();
    {
        const LinkTurn turn(400);
        EXPECT_TRUE(turn.gaveUp());
        EXPECT_FALSE(turn.held());
    }
    // Killed: it never gave the turn back, the kernel did.
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    children.clear();
    const LinkTurn turn(5 * 60 * 1000);
    EXPECT_TRUE(turn.held());
}

TEST_F(LinkTurnTest, AHolderThatShowsNoBoxMakesTheWaiterBusyWithinTwoSeconds) {
    holder();
    const LinkTurn turn(5 * 60 * 1000);
    EXPECT_TRUE(turn.busy());
    EXPECT_FALSE(turn.gaveUp());
    EXPECT_FALSE(turn.held());
}

TEST_F(LinkTurnTest, TheTurnGoesBackWhenItsHolderIsDestroyed) {
    { const LinkTurn first(0); }
    const LinkTurn second(0);
    EXPECT_TRUE(second.held());
}

// Files and folders the lock is not taken in: the link goes ahead without a
// turn (neither held nor given up), and nothing is written through them.
TEST_F(LinkTurnTest, AnUntrustworthyLockFileOrFolderIsNotUsed) {
    const fs::path target = folder / "target";
    // Each arranges one state; false when this machine cannot make it.
    using Arrange = bool (*)(const fs::path& folder, const fs::path& lock, const fs::path& target);
    const std::pair<const char*, Arrange> cases[] = {
        {"a symbolic link in the file's place",
         [](const fs::path&, const fs::path& lock, const fs::path& target) {
             std::FILE* f = std::fopen(target.c_str(), "w");
             std::fclose(f);
             fs::create_symlink(target, lock);
             return true;
         }},
        {"a dangling symbolic link",
         [](const fs::path&, const fs::path& lock, const fs::path& target) {
             fs::create_symlink(target, lock);
             return true;
         }},
        {"a folder in the file's place",
         [](const fs::path&, const fs::path& lock, const fs::path&) { return fs::create_directory(lock); }},
        {"a FIFO in the file's place",
         [](const fs::path&, const fs::path& lock, const fs::path&) { return ::mkfifo(lock.c_str(), 0600) == 0; }},
        // Giving a file away takes root.
        {"another user's file",
         [](const fs::path&, const fs::path& lock, const fs::path&) {
             const int fd = ::open(lock.c_str(), O_CREAT | O_WRONLY, 0600);
             if (fd >= 0) ::close(fd);
             return fd >= 0 && ::chown(lock.c_str(), ::geteuid() + 1, ::getegid()) == 0;
         }},
        {"a folder other users can write in",
         [](const fs::path& folder, const fs::path&, const fs::path&) { return ::chmod(folder.c_str(), 0777) == 0; }},
        {"a relative XDG_RUNTIME_DIR",
         [](const fs::path&, const fs::path&, const fs::path&) { return ::setenv("XDG_RUNTIME_DIR", "run/user", 1) == 0; }},
        {"an empty XDG_RUNTIME_DIR",
         [](const fs::path&, const fs::path&, const fs::path&) { return ::setenv("XDG_RUNTIME_DIR", "", 1) == 0; }},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(lock);
        fs::remove(target);
        ::chmod(folder.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        if (!arrange(folder, lock, target)) {
            ASSERT_NE(::geteuid(), 0u) << "could not arrange it";
            continue;
        }
        const LinkTurn turn(0);
        EXPECT_FALSE(turn.held());
        EXPECT_FALSE(turn.gaveUp());
        std::error_code ignored;
        EXPECT_FALSE(fs::exists(target, ignored) && fs::file_size(target, ignored) > 0);
    }
}

// A waiter touches the file of a holder whose box is up, once per box, and
// the holder's box sees that touch as a call.
TEST_F(LinkTurnTest, AWaiterCallsTheHoldersBoxOnce) {
    const pid_t other = holder();
    const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    turnfile::Stamp seen;
    turnfile::boxShown(fd, seen);
    EXPECT_FALSE(turnfile::calledSince(fd, seen));
    {
        // Past the two seconds: a holder with a box up is not busy.
        const LinkTurn turn(LinkTurn::kBusyAfterMilliseconds + 600);
        EXPECT_TRUE(turn.gaveUp());
        EXPECT_FALSE(turn.busy());
    }
    EXPECT_TRUE(turnfile::calledSince(fd, seen));
    EXPECT_FALSE(turnfile::calledSince(fd, seen));
    turnfile::boxClosed(fd);
    turnfile::calledSince(fd, seen);
    {
        const LinkTurn turn(400);
        EXPECT_TRUE(turn.gaveUp());
    }
    EXPECT_FALSE(turnfile::calledSince(fd, seen));
    ::close(fd);
    (void)other;
}

}  // namespace
