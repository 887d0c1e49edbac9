// The job pool over real job processes: the order of blocks, keys, failures
// and stops.
#include "platform/proc/job_pool.h"
#include "platform/proc/commands.h"
#include "platform/fs/failure.h"
#include "platform/proc/interrupts.h"
#include "platform/io/write_all.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Waits in a job until path exists or the run is stopped.
bool AwaitFile(const fs::path& path, const InterruptGuard* interrupts = nullptr) {
    // The deadline turns a wait for a file that never comes into a false result instead of an
    // endless loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(path)) {
        if (interrupts && interrupts->Pending()) return false;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Jobs are processes of their own, so what a task does to captured variables stays in its copy.
// The tasks therefore meet through mark files in the temporary directory, and answer the test
// through records and output. The marks lie beside work(), not in it, so that the tests can expect
// work() to be empty after a run.
class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(work());
        logFd_ = ::open(log().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(logFd_, 0);
    }
    void TearDown() override { ::close(logFd_); }
    fs::path work() const { return dir_ / "work"; }
    fs::path log() const { return dir_ / "log"; }
    fs::path marks() const { return dir_.path(); }
    std::string Log() const { return ReadFile(log()); }

    // The last callback runs in this process, which is why it may fill members that the tests read
    // afterwards. Its order of calls becomes finished_, and outcomes_[i] belongs to task
    // finished_[i], which is task i only while no task is left out before it.
    std::string Run(int jobs, const std::vector<std::string>& keys, const JobPool::Task& task) {
        JobPool pool(jobs, work().string(), interrupts_);
        std::vector<std::uint64_t> hashed;
        // The pool sees only the hash, so equal keys, such as the two "same" of one test below,
        // must give equal numbers.
        for (const std::string& key : keys) hashed.push_back(std::hash<std::string>()(key));
        return pool.Run(hashed, task, [&](std::size_t t, const JobOutcome& outcome) {
            WriteAll(logFd_, outcome.output);
            finished_.push_back(t);
            outcomes_.push_back(outcome);
            // Written last: a job that finds this mark knows that the task's output is in the log
            // and its outcome is stored.
            WriteFile(marks() / ("finished-" + std::to_string(t)), "");
        });
    }

    TempDir dir_;
    int logFd_ = -1;
    // Lives as long as the test, so a stop signal sent to this process is noted instead of ending
    // it.
    InterruptGuard interrupts_;
    std::vector<std::size_t> finished_;
    std::vector<JobOutcome> outcomes_;
};

TEST_F(Pool, BlocksComeWholeInTaskOrderThoughLaterTasksEndFirst) {
    // Task i ends only after task i+1 has: the last one ends first.
    const std::size_t n = 4;
    std::string failure = Run(4, {"a", "b", "c", "d"}, [&](std::size_t t, const std::string& jobDir, TaskReport& r) {
        // Needs all four tasks running at once: task 3 waits for nothing, task 2 for ended-3, and
        // so on down to task 0. With three jobs, task 2 would wait for a task that could not
        // start.
        if (t + 1 < n) AwaitFile(marks() / ("ended-" + std::to_string(t + 1)));
        RunCommandLine("echo 'block " + std::to_string(t) + " out'; echo 'block " + std::to_string(t) +
                       " err' >&2; echo \"$(pwd)\"");
        r.Send("from " + std::to_string(t));
        r.Send(jobDir);
        WriteFile(marks() / ("ended-" + std::to_string(t)), "");
    });
    EXPECT_EQ(failure, "");
    std::string expected;
    for (std::size_t t = 0; t < n; ++t) {
        const std::string s = std::to_string(t);
        EXPECT_EQ(finished_[t], t);
        ASSERT_TRUE(outcomes_[t].ended);
        // Each job stands in its own directory, which is gone afterwards.
        const std::string jobDir = outcomes_[t].records[1];
        EXPECT_EQ(fs::path(jobDir).parent_path(), work());
        EXPECT_EQ(outcomes_[t].records[0], "from " + s);
        expected += "block " + s + " out\nblock " + s + " err\n" + jobDir + "\n";
    }
    EXPECT_EQ(Log(), expected);
    EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(Pool, OneJobKeepsTheTerminalAndWorksInTheDirectoryItself) {
    // With one job the directory handed over is work() itself, so the test expects it to survive
    // the run, unlike the per-job directories.
    std::string failure = Run(1, {"a", "b"}, [&](std::size_t t, const std::string& jobDir, TaskReport& r) {
        r.Send(jobDir);
        r.Send(std::to_string(t));
        r.Send(fs::current_path().string());
    });
    EXPECT_EQ(failure, "");
    ASSERT_EQ(finished_, (std::vector<std::size_t> {0, 1}));
    EXPECT_EQ(outcomes_[0].records, (std::vector<std::string> {work().string(), "0", work().string()}));
    EXPECT_EQ(outcomes_[0].output, "");  // nothing captured
    EXPECT_TRUE(fs::is_directory(work()));
}

TEST_F(Pool, ATaskSharingAKeyStartsOnlyAfterTheEarlierOnesOutcomeIsKnown) {
    // Task 0 is slow; task 1 (another key) and task 3 run beside it, task 2
    // (task 0's key) waits for task 0's block. Task 0 waits for both, since
    // task 1 may be scheduled after task 3 has ended.
    std::string failure =
        Run(3, {"same", "other", "same", "third"}, [&](std::size_t t, const std::string&, TaskReport& r) {
            if (t == 0) {
                // Task 3 can end only if the pool passes over the waiting task 2 and starts it. A
                // pool that stalled at task 2 would leave this wait to its deadline.
                AwaitFile(marks() / "ended-1");
                AwaitFile(marks() / "ended-3");
            }
            r.Send(fs::exists(marks() / "finished-0") ? "after 0" : "before 0");
            WriteFile(marks() / ("ended-" + std::to_string(t)), "");
        });
    EXPECT_EQ(failure, "");
    ASSERT_EQ(finished_, (std::vector<std::size_t> {0, 1, 2, 3}));
    EXPECT_EQ(outcomes_[1].records[0], "before 0");
    EXPECT_EQ(outcomes_[2].records[0], "after 0");
    EXPECT_EQ(outcomes_[3].records[0], "before 0");
}

TEST_F(Pool, AFailureEndsTheRunAfterTheBlocksBeforeIt) {
    // Task 3 runs beside the failing task 2 and ends only when stopped.
    std::string failure = Run(2, {"0", "1", "2", "3", "4", "5"}, [&](std::size_t t, const std::string&, TaskReport&) {
        RunCommandLine("echo block " + std::to_string(t));
        if (t == 2) {
            AwaitFile(marks() / "started-3");
            throw Failure("boom");
        }
        if (t == 3) {
            WriteFile(marks() / "started-3", "");
            AwaitFile(marks() / "never", &interrupts_);
        }
    });
    EXPECT_EQ(failure, "boom");
    EXPECT_EQ(finished_, (std::vector<std::size_t> {0, 1, 2}));
    EXPECT_EQ(outcomes_[2].failure, "boom");
    // Task 3 echoed its block too, but it comes after the failed task, so neither the log nor
    // finished_ has it.
    EXPECT_EQ(Log(), "block 0\nblock 1\nblock 2\n");
    EXPECT_FALSE(fs::exists(marks() / "finished-4"));
}

TEST_F(Pool, AJobThatDiesIsAFailureNotASuccess) {
    std::string failure = Run(2, {"a", "b"}, [&](std::size_t t, const std::string&, TaskReport&) {
        // Leaves without an exception or the normal end of a task, so the pool has only the exit
        // status to go by.
        if (t == 1) ::_exit(3);
    });
    EXPECT_NE(failure.find("exit status 3"), std::string::npos) << failure;
    ASSERT_EQ(finished_, (std::vector<std::size_t> {0, 1}));
    EXPECT_TRUE(outcomes_[0].ended);
    EXPECT_FALSE(outcomes_[1].ended);
}

TEST_F(Pool, ASignalStopsEveryJobAndPrintsWhatEnded) {
    // Two jobs wait for a stop; the third task never starts.
    std::string failure = Run(2, {"a", "b", "c"}, [&](std::size_t t, const std::string&, TaskReport& r) {
        RunCommandLine("echo started " + std::to_string(t));
        WriteFile(marks() / ("started-" + std::to_string(t)), "");
        // Task 1 writes its own mark first and then waits for task 0's, so both have printed
        // before the signal goes to the process running the pool.
        if (t == 1 && AwaitFile(marks() / "started-0")) ::kill(::getppid(), SIGTERM);
        r.Send(AwaitFile(marks() / "never", &interrupts_) ? "not stopped" : "stopped");
    });
    // A stop is no failure: Run returns an empty text, and the caller has to ask the guard.
    EXPECT_EQ(failure, "");
    EXPECT_EQ(interrupts_.Pending(), SIGTERM);
    ASSERT_EQ(finished_, (std::vector<std::size_t> {0, 1}));
    for (const JobOutcome& o : outcomes_) EXPECT_EQ(o.records, (std::vector<std::string> {"stopped"}));
    EXPECT_EQ(Log(), "started 0\nstarted 1\n");
    EXPECT_TRUE(fs::is_empty(work()));
}

}  // namespace
}  // namespace portivo
