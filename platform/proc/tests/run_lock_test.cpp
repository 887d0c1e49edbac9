// The run lock: the file and the work directory itself.
#include "platform/proc/run_lock.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(RunLock, ALockFileRemovedUnderARunLetsNoSecondRunIntoItsDirectory) {
    TempDir dir;
    const std::string lockPath = (dir / ".work.lock").string();
    const std::string work = (dir / "work").string();
    fs::create_directory(work);
    RunLock first;
    std::string record;
    ASSERT_EQ(first.Take(lockPath, record), 0);
    ASSERT_EQ(first.HoldDirectory(work), 0);
    ASSERT_EQ(first.Write("pid 1"), 0);

    // Someone removes the lock file: a second run makes a new one and gets
    // that, but not the directory.
    fs::remove(lockPath);
    RunLock second;
    ASSERT_EQ(second.Take(lockPath, record), 0);
    EXPECT_EQ(second.HoldDirectory(work), EWOULDBLOCK);

    // The first run's jobs hold it with it, until the last of them ends.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t job = ::fork();
    if (job == 0) {
        ::close(gate[1]);
        char c;
        (void)!::read(gate[0], &c, 1);
        ::_exit(0);
    }
    ::close(gate[0]);
    first.Release();
    EXPECT_EQ(second.HoldDirectory(work), EWOULDBLOCK);
    ::close(gate[1]);
    ::waitpid(job, nullptr, 0);
    EXPECT_EQ(second.HoldDirectory(work), 0);
    fs::create_directory_symlink(work, dir / "link");
    RunLock third;
    EXPECT_EQ(third.HoldDirectory((dir / "link").string()), ENOTDIR);  // O_DIRECTORY | O_NOFOLLOW
}

// A run killed outright leaves its jobs holding both locks for a moment:
// the next run waits for them, where a live holder refuses it at once.
TEST(RunLock, WhatADeadRunLeftHoldingItIsWaitedFor) {
    TempDir dir;
    const std::string lockPath = (dir / ".work.lock").string();
    const std::string work = (dir / "work").string();
    fs::create_directory(work);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t run = ::fork();
    if (run == 0) {
        RunLock held;
        std::string ignored;
        if (held.Take(lockPath, ignored) != 0 || held.HoldDirectory(work) != 0 ||
            held.Write("pid " + std::to_string(::getpid()) + "\njobs 1\nwork 1 1\n") != 0)
            ::_exit(1);
        // Its job lives on a little after it.
        if (::fork() == 0) {
            ::close(ready[1]);
            ::usleep(300 * 1000);
            ::_exit(0);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    EXPECT_EQ(::read(ready[0], &c, 1), 0);  // the run and its job have the locks by now
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    ASSERT_EQ(status, 0);
    RunLock next;
    std::string record;
    EXPECT_EQ(next.Take(lockPath, record), 0);
    EXPECT_EQ(record.rfind("pid " + std::to_string(run) + "\n", 0), 0u) << record;
    EXPECT_EQ(next.HoldDirectory(work, record), 0);
}

}  // namespace
}  // namespace portivo
