// A run killed while someone has stopped its jobs: the kernel's word of the
// run's end reaches a stopped job too, and the thread that runs its
// commands is the one that takes it.
#include "restart_fixtures.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <sstream>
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

// Taken on a helper thread (the pre-read's, the one that passes a command's
// error output on), the end of the run raced the thread that reaps the
// command, and the command's children lived on.
TEST_F(Restart, WhileACommandRunsOnlyTheJobsOwnThreadTakesTheSignalsThatEndIt) {
    MakeZips(3);
    const fs::path threads = root() / "threads";
    // The job is the extractor's shell's parent; each line names a thread of
    // it and the signals that thread blocks.
    GoSettings s;
    s.table = "ZIP .zip sh -c 'grep -H SigBlk /proc/$1/task/*/status >> " + Sh(threads.string()) +
              "; unzip -q \"$2\"' sh $PPID\n";
    Configure(s);
    for (const std::string jobs : {"1", "3"}) {
        SCOPED_TRACE("jobs " + jobs);
        fs::remove(threads);
        for (auto& e : fs::directory_iterator(root() / "out")) fs::remove(e.path());
        RunResult run = Go("--jobs " + jobs);
        ASSERT_EQ(run.status, 0) << run.err;
        std::size_t helpers = 0;
        std::istringstream lines(ReadFile(threads));
        for (std::string line; std::getline(lines, line);) {
            long job = 0, tid = 0;
            unsigned long long blocked = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "/proc/%ld/task/%ld/status:SigBlk: %llx", &job, &tid, &blocked), 3) << line;
            if (tid == job) continue;
            ++helpers;
            for (int sig : {SIGCONT, SIGUSR2, SIGTERM, SIGINT, SIGHUP})  // SIGUSR2: the orphan signal
                EXPECT_TRUE(blocked & (1ULL << (sig - 1))) << line << ": signal " << sig;
        }
        // The thread that passes the error output on runs beside every command.
        EXPECT_GE(helpers, 3u) << ReadFile(threads);
    }
}

}  // namespace
}  // namespace portivo
