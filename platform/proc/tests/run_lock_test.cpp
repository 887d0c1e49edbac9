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

}  // namespace
}  // namespace portivo
