// Job processes: what they see, what comes back, and how they are stopped.
#include "platform/proc/commands.h"
#include "platform/proc/job_process.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace portivo {
namespace {

using testing::TempDir;

// Everything until end of file.
std::string ReadToEnd(int fd) {
    std::string all;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero comes only once every copy of the pipe's write end is closed, so this also waits
        // for any child of the job that still holds one. A read error ends the loop too, with what
        // has been read.
        if (n <= 0) return all;
        all.append(buffer, static_cast<std::size_t>(n));
    }
}

// Reads both pipes of a job to their ends, as the pool does.
void Drain(JobProcess& job, std::string& output, std::string& records) {
    // Both pipes are served in one loop because a job that fills one of them blocks until it is
    // read; reading them one after the other could hang both sides. An uncaptured job has outputFd
    // -1, which counts as already ended.
    bool outOpen = job.outputFd >= 0, repOpen = true;
    while (outOpen || repOpen) {
        pollfd fds[2] = {{job.reportFd, static_cast<short>(repOpen ? POLLIN : 0), 0},
                         {job.outputFd, static_cast<short>(outOpen ? POLLIN : 0), 0}};
        ::poll(fds, outOpen ? 2 : 1, -1);
        char buffer[65536];
        // Any event leads to a read, not just POLLIN: a closed write end may show only as POLLHUP,
        // and the read that returns 0 then marks the pipe as ended.
        if (repOpen && fds[0].revents) {
            ssize_t n = ::read(job.reportFd, buffer, sizeof buffer);
            if (n > 0) records.append(buffer, static_cast<std::size_t>(n));
            else repOpen = false;
        }
        if (outOpen && fds[1].revents) {
            ssize_t n = ::read(job.outputFd, buffer, sizeof buffer);
            if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
            else outOpen = false;
        }
    }
}

TEST(JobProcess, CapturedJobReadsNothingWritesOnePipeAndLeadsItsOwnSession) {
    TempDir dir;
    const std::string big(200000, 'x');  // more than a pipe holds
    JobProcess job = StartJob(dir.path().string(), true, [&](JobReport& report) {
        // The cat must find its input at end of file, or the line would never get to pwd.
        int rc = RunCommandLine("echo one; echo two >&2; echo three; cat; pwd");
        report.Send('a', std::to_string(rc));
        report.Send('b', getsid(0) == getpid() ? "session leader" : "in the parent's session");
        int tty = ::open("/dev/tty", O_RDONLY);
        report.Send('c', tty < 0 ? "no terminal" : "a terminal");
        report.Send('d', big);
        report.Send('e', std::string("\0\n\xff", 3));
    });
    EXPECT_TRUE(job.ownGroup);
    std::string output, bytes;
    // Drained before it is reaped: the job blocks on the big record until someone reads, so
    // waiting for its end first would never return.
    Drain(job, output, bytes);
    int status = ReapJob(job);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(output, "one\ntwo\nthree\n" + dir.path().string() + "\n");
    std::vector<JobRecord> records;
    TakeRecords(bytes, records);
    EXPECT_EQ(bytes, "");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].bytes, "0");
    EXPECT_EQ(records[1].bytes, "session leader");
    EXPECT_EQ(records[2].bytes, "no terminal");
    EXPECT_EQ(records[3].kind, 'd');
    EXPECT_EQ(records[3].bytes, big);
    EXPECT_EQ(records[4].bytes, std::string("\0\n\xff", 3));
}

TEST(JobProcess, RecordsArriveWholeHoweverTheBytesAreSplit) {
    TempDir dir;
    JobProcess job = StartJob(dir.path().string(), false, [](JobReport& report) {
        report.Send('x', "first");
        report.Send('y', "");
        report.Send('z', "third");
    });
    std::string all = ReadToEnd(job.reportFd);
    ReapJob(job);
    std::vector<JobRecord> records;
    std::string pending;
    // Every possible split is tried this way: TakeRecords has to leave an unfinished record in
    // pending and append just the finished ones to records.
    for (char c : all) {  // one byte at a time
        pending += c;
        TakeRecords(pending, records);
    }
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, 'x');
    EXPECT_EQ(records[0].bytes, "first");
    EXPECT_EQ(records[1].bytes, "");
    EXPECT_EQ(records[2].bytes, "third");
}

TEST(JobProcess, UncapturedJobStaysInThisProgramsGroupWithItsFiles) {
    TempDir dir;
    JobProcess job = StartJob(dir.path().string(), false, [](JobReport& report) {
        report.Send('g', std::to_string(getpgrp()));
    });
    EXPECT_FALSE(job.ownGroup);
    EXPECT_EQ(job.outputFd, -1);
    std::string bytes = ReadToEnd(job.reportFd);
    ReapJob(job);
    std::vector<JobRecord> records;
    TakeRecords(bytes, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, std::to_string(getpgrp()));
}

TEST(JobProcess, ADirectoryThatCannotBeEnteredIsReported) {
    TempDir dir;
    // StartJob returns a job as usual here; the failure arrives as a record of kind
    // kJobCannotStart, and the lack of an 'r' record shows that the task did not run.
    JobProcess job = StartJob((dir.path() / "missing").string(), true, [](JobReport& report) {
        report.Send('r', "ran");
    });
    std::string output, bytes;
    Drain(job, output, bytes);
    ReapJob(job);
    std::vector<JobRecord> records;
    TakeRecords(bytes, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, kJobCannotStart);
    EXPECT_NE(records[0].bytes.find("missing"), std::string::npos);
}

// A zombie counts as gone: nobody may be there to reap it.
bool Alive(pid_t pid) {
    std::string stat = testing::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may itself hold spaces or ')', so the state letter is sought from
    // the last one: in "12 (a) b) Z 1" that is at 8, and the letter at 10 is Z.
    std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(JobProcess, StoppingAJobEndsEveryProcessOfItsGroup) {
    TempDir dir;
    JobProcess job = StartJob(dir.path().string(), true, [](JobReport&) {
        RunCommandLine("sleep 1000 & echo $!; sleep 1000");
    });
    // Wait for the background sleep's pid.
    std::string output;
    while (output.find('\n') == std::string::npos) {
        char buffer[64];
        ssize_t n = ::read(job.outputFd, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        output.append(buffer, static_cast<std::size_t>(n));
    }
    pid_t leftover = std::stoi(output);
    ASSERT_TRUE(Alive(leftover));
    SignalJob(job, SIGTERM);
    int status = ReapJob(job);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // The leftover's parent went with the group; init reaps it once it ends.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Alive(leftover) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Alive(leftover));
}

// Someone has stopped a job (SIGSTOP, which no handler sees) and its
// command when the run is killed: both still end, and nothing is left
// stopped for ever.
TEST(JobProcess, AStoppedJobEndsWithItsCommandWhenItsRunIsKilled) {
    for (bool capture : {true, false}) {
        SCOPED_TRACE(capture ? "in a group of its own" : "in the run's group");
        TempDir dir;
        int ends[2];
        // The job is a grandchild of the test, whose pid only the run learns; the pipe carries it
        // back.
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t run = ::fork();
        ASSERT_GE(run, 0);
        if (run == 0) {
            ::close(ends[0]);
            // The exec puts sleep in the shell's place under the same pid, so the number in the
            // file names the command that is to be stopped.
            JobProcess job = StartJob(dir.path().string(), capture,
                                      [](JobReport&) { RunCommandLine("echo $$ > command; exec sleep 1000"); });
            if (::write(ends[1], &job.pid, sizeof job.pid) != sizeof job.pid) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ends[1]);
        pid_t job = -1;
        ASSERT_EQ(::read(ends[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
        ::close(ends[0]);
        const auto said = dir.path() / "command";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The shell creates the file before echo fills it, hence the wait for the newline and not
        // for the file.
        while (testing::ReadFile(said).find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The leading 0 keeps stol from throwing on an empty file: that gives 0, which the next
        // line rejects, while "01234" is still 1234 in base ten.
        const pid_t command = static_cast<pid_t>(std::stol("0" + testing::ReadFile(said)));
        ASSERT_GT(command, 0);
        ASSERT_TRUE(Alive(job) && Alive(command));
        ::kill(job, SIGSTOP);
        ::kill(command, SIGSTOP);
        ::kill(run, SIGKILL);
        int status = 0;
        // Only the run is a child of this process. The job and its command cannot be waited for
        // here, so /proc is polled for them.
        ASSERT_EQ(::waitpid(run, &status, 0), run);
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // A stopped process acts on SIGKILL at once but on SIGTERM only after it is continued, so
        // a plain SIGTERM would leave these two here until the deadline.
        while ((Alive(job) || Alive(command)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(Alive(job));
        EXPECT_FALSE(Alive(command));
        ::kill(command, SIGKILL);  // nothing of a failure is left behind
        ::kill(job, SIGKILL);
    }
}

}  // namespace
}  // namespace portivo
