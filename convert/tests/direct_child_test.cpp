// --direct's child process, watched from outside by ptrace at its end, while
// /proc still shows it whole: the layers of the box it ran under, and that
// it is never copied from a process with another thread.
#include "convert/direct_road.h"
#include "platform/proc/sandbox.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::RunIn;
using testing::TempDir;
using testing::WriteFile;

struct Seen {
    int status = -1;       // the converting process's exit status: 0 once the archive is written
    std::string seccomp;   // the child's "Seccomp:" line in /proc
    std::string noNewPrivs;
};

std::string LineOf(const std::string& status, const std::string& key) {
    std::istringstream in(status);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key)) return line;
    return "";
}

// ConvertConfined in a process of its own, as a job runs it, traced: that
// process stops as it forks, and its child as it exits.
Seen ConvertTraced(const DirectRequest& request, bool confine, unsigned layers) {
    int go[2];
    EXPECT_EQ(::pipe(go), 0);
    const pid_t job = ::fork();
    if (job == 0) {
        char c;
        (void)!::read(go[0], &c, 1);
        const DirectResult r = ConvertConfined(request, confine, layers);
        ::_exit(r.status == DirectResult::Status::Written ? 0 : 1);
    }
    ::close(go[0]);
    Seen seen;
    EXPECT_EQ(::ptrace(PTRACE_SEIZE, job, nullptr, PTRACE_O_TRACEFORK | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL), 0);
    (void)!::write(go[1], "x", 1);
    ::close(go[1]);
    pid_t child = -1;
    for (;;) {
        int st = 0;
        const pid_t p = ::waitpid(-1, &st, __WALL);
        if (p < 0) break;
        if (!WIFSTOPPED(st)) {
            if (p == job) {
                seen.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            continue;
        }
        const int event = st >> 16;
        int signal = 0;
        if (event == PTRACE_EVENT_FORK) {
            unsigned long pid = 0;
            ::ptrace(PTRACE_GETEVENTMSG, p, nullptr, &pid);
            child = static_cast<pid_t>(pid);
        } else if (event == PTRACE_EVENT_EXIT && p == child) {
            std::ifstream in("/proc/" + std::to_string(p) + "/status");
            const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            seen.seccomp = LineOf(all, "Seccomp:");
            seen.noNewPrivs = LineOf(all, "NoNewPrivs:");
        } else if (event == 0) {
            signal = WSTOPSIG(st);  // a signal of its own: passed on
        }
        ::ptrace(PTRACE_CONT, p, nullptr, signal);
    }
    return seen;
}

class DirectChild : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_ / "tree" / "a.txt", "a\n");
        ASSERT_EQ(RunIn(dir_ / "tree", "zip -q ../a.zip a.txt").status, 0);
        fs::create_directories(work_);
        request_.original = (dir_ / "a.zip").string();
        request_.dir = work_.string();
        request_.newName = "a.tar";
    }
    TempDir dir_;
    const fs::path work_ = dir_ / "work";
    DirectRequest request_;
};

TEST_F(DirectChild, ParsesUnderTheLayersOfTheBoxThatItIsGiven) {
    const unsigned layers = ProbeSandbox().layers;
    if ((layers & (kLandlockLayer | kSeccompLayer)) != (kLandlockLayer | kSeccompLayer))
        GTEST_SKIP() << "this machine lacks Landlock or seccomp";
    const struct {
        std::string label;
        bool confine;
        unsigned layers;
        std::string seccomp, noNewPrivs;
    } cases[] = {
        {"the whole box", true, layers, "Seccomp:\t2", "NoNewPrivs:\t1"},
        {"without the filter", true, layers & ~kSeccompLayer, "Seccomp:\t0", "NoNewPrivs:\t1"},
        {"unconfined", false, layers, "Seccomp:\t0", "NoNewPrivs:\t0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Seen seen = ConvertTraced(request_, c.confine, c.layers);
        EXPECT_EQ(seen.status, 0);
        EXPECT_EQ(seen.seccomp, c.seccomp);
        EXPECT_EQ(seen.noNewPrivs, c.noNewPrivs);
        EXPECT_TRUE(fs::exists(work_ / "a.tar"));
        fs::remove(work_ / "a.tar");
    }
}

TEST_F(DirectChild, IsNotForkedBesideAnotherThread) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread other([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done; });
    });
    const DirectResult r = ConvertConfined(request_, false, 0);
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    other.join();
    EXPECT_EQ(r.status, DirectResult::Status::Failed);
    EXPECT_EQ(r.reason, "the conversion inside the program cannot start beside another thread");
    EXPECT_TRUE(fs::is_empty(work_));
    // Alone again, the same conversion goes through.
    EXPECT_EQ(ConvertConfined(request_, false, 0).status, DirectResult::Status::Written);
}

}  // namespace
}  // namespace portivo
