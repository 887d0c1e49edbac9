// A run killed while someone has stopped its jobs: the kernel's word of the
// run's end reaches a stopped job too.
#include "restart_fixtures.h"

#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <vector>

namespace portivo {
namespace {

TEST_F(Restart, ARunKilledWhileItsJobsAndCommandsAreStoppedLeavesNoProcessBehind) {
    MakeZips(3);
    GoSettings s;
    s.table = "ZIP .zip " + Stall(root()) + "\n";
    Configure(s);
    for (const std::string jobs : {"1", "3"}) {
        SCOPED_TRACE("jobs " + jobs);
        fs::remove(root() / "pids");
        Started run(root(), {"GO", "--jobs", jobs}, logs_.path());
        const std::size_t commands = jobs == "1" ? 1 : 3;
        ASSERT_TRUE(WaitUntil([&] { return Lines(root() / "pids") >= 2 * commands; }));
        // Everything below the run stopped, and nobody continues it.
        const std::vector<pid_t> processes = Freeze(run.pid());
        ASSERT_GE(processes.size(), 2 * commands);
        ::kill(run.pid(), SIGKILL);
        EXPECT_EQ(run.Wait(), 128 + SIGKILL);
        EXPECT_TRUE(WaitUntil([&] {
            for (pid_t p : processes)
                if (Alive(p)) return false;
            return true;
        })) << "a process of the killed run lives on";
        for (pid_t p : processes) ::kill(p, SIGKILL);  // nothing of a failure stays
    }
}

}  // namespace
}  // namespace portivo
