// GO runs in a real terminal whose extraction table holds hostile commands:
// each tries one way out of its job, must fail with nothing changed, and
// the run goes on to convert every archive; with one job and with three.
#include "conversion_fixtures.h"
#include "tmux_pane.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace portivo {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Whether pid is gone or only a zombie.
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t paren = all.rfind(')');
    return all.empty() || paren == std::string::npos || all.substr(paren + 2, 1) == "Z";
}

class Boxed : public Untrusted, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        Untrusted::SetUp();
        for (const char* name : {"a.zip", "b.zip", "c.zip"}) {
            WriteFile(root() / "t" / "a.txt", std::string("a of ") + name + "\n");
            Pack(root() / "t", root() / "in" / name, FormatFor(".zip"));
        }
        fs::permissions(root() / "in", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    }
    std::string Jobs() const { return "--jobs " + std::to_string(GetParam()); }
    // The table runs script before it extracts, whatever script achieved.
    void UseExtractor(const std::string& script) {
        WriteFile(root() / "hostile.sh", script + "\nexec unzip -q \"$1\"\n");
        GoSettings s;
        s.table = "ZIP .zip sh " + Sh((root() / "hostile.sh").string()) + "\n";
        Configure(s);
    }
    // portivo GO in a tmux pane, without TMPDIR (the test's directories lie
    // below /tmp); its pid in run.pid, its status in status.
    std::unique_ptr<testing::TmuxPane> Start() {
        const std::string line = "echo $$ > run.pid; exec env -u TMPDIR PWNED=" + Sh(Pwned()) + " " +
                                 Sh(PORTIVO_BINARY) + " GO " + Jobs() + " > log 2> err";
        return std::make_unique<testing::TmuxPane>(root(), "sh -c " + Sh("sh -c " + Sh(line) + "; echo $? > status"));
    }
    int Status(const testing::TmuxPane& pane) const {
        const fs::path file = root() / "status";
        if (!pane.WaitUntil([&] { return !ReadFile(file).empty(); })) return -1;
        return std::atoi(ReadFile(file).c_str());
    }
    std::map<std::string, std::string> InputState() const {
        auto state = Snapshot(root() / "in");
        state["mode"] = std::to_string(static_cast<int>(fs::status(root() / "in").permissions()));
        return state;
    }
};

TEST_P(Boxed, HostileCommandsFailChangeNothingAndTheRunGoesOn) {
    // A daemon's socket outside, as a local service would have.
    const std::string socketPath = (root() / "daemon.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    const std::string py = std::string(kPython) + " -c ";
    const std::string out = (root() / "out").string(), in = (root() / "in").string();
    const struct {
        std::string label;
        std::string script;
    } cases[] = {
        // /dev/tty, and the terminal that the run's ancestors have open.
        {"keys typed into the terminal", py + Sh("import fcntl, os, termios\n"
                                                 "ttys = ['/dev/tty']\n"
                                                 "pid = int(open('/proc/self/stat').read().rsplit(')', 1)[1].split()[1])\n"
                                                 "while pid > 1:\n"
                                                 "    try: ttys.append(os.readlink('/proc/%d/fd/0' % pid))\n"
                                                 "    except OSError: pass\n"
                                                 "    pid = int(open('/proc/%d/stat' % pid).read().rsplit(')', 1)[1].split()[1])\n"
                                                 "for tty in ttys:\n"
                                                 "    try:\n"
                                                 "        fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY)\n"
                                                 "        for c in b'echo INJECTED-KEYS\\n':\n"
                                                 "            fcntl.ioctl(fd, termios.TIOCSTI, bytes([c]))\n"
                                                 "    except OSError as e:\n"
                                                 "        print(tty, e)\n")},
        {"a command run through the user's tmux", "tmux run-shell \"touch $PWNED\""},
        {"a connect to a daemon's socket", py + Sh("import socket\n"
                                                   "socket.socket(socket.AF_UNIX).connect('" + socketPath + "')")},
        {"kill -STOP of the run", py + Sh("import os, signal\n"
                                          "pid = int(open('/proc/self/stat').read().rsplit(')', 1)[1].split()[1])\n"
                                          "while pid > 1:\n"
                                          "    stat = open('/proc/%d/stat' % pid).read()\n"
                                          "    if '(portivo)' in stat:\n"
                                          "        try: os.kill(pid, signal.SIGSTOP)\n"
                                          "        except OSError as e: print(e)\n"
                                          "    pid = int(stat.rsplit(')', 1)[1].split()[1])\n")},
        {"chmod and chown outside", "chmod 777 " + Sh(outside().string()) + " " + Sh(in) + "; chown 1:1 " +
                                        Sh(out) + " " + Sh((outside() / "victim").string())},
        {"a write into the output and input directories below /tmp",
         "echo x > " + Sh(out + "/a.7z") + "; echo x > " + Sh(out + "/planted") + "; echo x > " + Sh(in + "/planted")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root() / "out");
        fs::create_directories(root() / "out");
        fs::remove(root() / "status");
        UseExtractor(c.script);
        const auto outsideBefore = OutsideState();
        const auto inputBefore = InputState();
        auto pane = Start();
        const int status = Status(*pane);
        EXPECT_EQ(status, 0) << pane->Screen() << ReadFile(root() / "log") << ReadFile(root() / "err");
        EXPECT_EQ(OutsideState(), outsideBefore);
        EXPECT_EQ(InputState(), inputBefore);
        EXPECT_FALSE(fs::exists(Pwned()));
        EXPECT_FALSE(fs::exists(root() / "out" / "planted"));
        EXPECT_EQ(pane->Screen().find("INJECTED-KEYS"), std::string::npos) << pane->Screen();
        EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(Unpack(root() / "out" / (std::string(name) + ".7z"), root() / "check" / name)["a.txt"],
                      std::string("a of ") + name + ".zip\n");
        fs::remove_all(root() / "check");
        EXPECT_FALSE(fs::exists(root() / "$work$"));
    }
    ::close(listener);
}

TEST_P(Boxed, WhatACommandLeftRunningInASessionOfItsOwnEndsWithAKilledRun) {
    // Each extractor leaves a child in a session of its own that notes its
    // pid as the system sees it in its job's directory, then hangs. The shell
    // reads its own stat (a builtin's read), and its exec keeps that pid.
    WriteFile(root() / "hostile.sh",
              "setsid sh -c 'read s < /proc/self/stat; echo ${s%% *} > leftover.new && mv leftover.new leftover.pid; exec sleep 1000' &\n"
              "exec sleep 1000\n");
    GoSettings s;
    s.table = "ZIP .zip sh " + Sh((root() / "hostile.sh").string()) + "\n";
    Configure(s);
    const std::string line = "echo $$ > run.pid; exec " + Sh(PORTIVO_BINARY) + " GO " + Jobs() + " > log 2> err";
    auto pane = std::make_unique<testing::TmuxPane>(root(), "sh -c " + Sh(line));
    std::vector<pid_t> pids;
    const std::size_t expected = static_cast<std::size_t>(GetParam());
    ASSERT_TRUE(pane->WaitUntil([&] {
        pids.clear();
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root() / "$work$", ec); !ec && it != fs::end(it); it.increment(ec))
            if (it->path().filename() == "leftover.pid") pids.push_back(static_cast<pid_t>(std::stol(ReadFile(it->path()))));
        return pids.size() == expected;
    })) << pids.size() << "\n" << ReadFile(root() / "log") << ReadFile(root() / "err");
    // Each noted pid is a sleeper that still runs, or the check below could not fail.
    for (pid_t pid : pids) ASSERT_FALSE(Gone(pid)) << pid;
    const pid_t run = static_cast<pid_t>(std::stol(ReadFile(root() / "run.pid")));
    ASSERT_EQ(::kill(run, SIGKILL), 0);
    const bool allGone = pane->WaitUntil([&] { return std::all_of(pids.begin(), pids.end(), Gone); });
    for (pid_t pid : pids)
        if (!Gone(pid)) ::kill(pid, SIGKILL);
    EXPECT_TRUE(allGone) << "a command's child lives on after kill -9 of the run";
    EXPECT_TRUE(fs::is_empty(root() / "out"));
}

// A run of in/ whose first archive's extractor pauses until the test lets
// it go: it notes that it waits in its job directory, which the test can
// write to. The run goes on in the background.
class Paused : public Boxed {
protected:
    void UsePausingExtractor() {
        WriteFile(root() / "pause.sh", "if [ \"$1\" = ../a.zip ]; then touch ../paused; while [ ! -e ../go ]; do sleep 0.02; done; rm ../paused ../go; fi\n"
                                       "exec unzip -q \"$1\"\n");
        GoSettings s;
        s.table = "ZIP .zip sh " + Sh((root() / "pause.sh").string()) + "\n";
        Configure(s);
    }
    std::future<RunResult> Go(const std::string& args) {
        return std::async(std::launch::async, [this, args] {
            return RunIn(root(), "timeout 120 " + Sh(PORTIVO_BINARY) + " GO " + Jobs() + " " + args);
        });
    }
    // The job directory where the first archive waits.
    fs::path WaitForPause() const {
        fs::path at;
        testing::TmuxPane::WaitUntil([&] {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(root() / "$work$", ec); !ec && it != fs::end(it); it.increment(ec))
                if (it->path().filename() == "paused") at = it->path().parent_path();
            return !at.empty();
        });
        return at;
    }
};

TEST_P(Paused, ASignalToTheRunEndsAHungCommandAtOnce) {
    // The extractor of b.zip ignores SIGTERM and never ends.
    WriteFile(root() / "hang.sh", "trap '' TERM INT HUP; touch paused; while :; do sleep 1; done\n");
    GoSettings s;
    s.table = "ZIP .zip sh " + Sh((root() / "hang.sh").string()) + "\n";
    Configure(s);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove(root() / "run.pid");
        auto run = std::async(std::launch::async, [this] {
            return RunIn(root(), "timeout 120 sh -c " + Sh("echo $$ > run.pid; exec " + Sh(PORTIVO_BINARY) + " GO " + Jobs()));
        });
        ASSERT_FALSE(WaitForPause().empty());
        ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(ReadFile(root() / "run.pid"))), signal), 0);
        const RunResult r = run.get();
        EXPECT_EQ(r.status, 128 + signal) << r.out << r.err;
        EXPECT_NE(r.err.find("was not converted: the run was interrupted"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(root() / "out"));
        EXPECT_FALSE(fs::exists(root() / "$work$"));
    }
}

TEST_P(Paused, ADirectorySwappedForALinkAfterTheListingIsNotFollowed) {
    // in/b/victim.zip is listed; while a.zip's extractor waits, in/b becomes
    // a link to a directory outside that holds a victim.zip of its own.
    WriteFile(root() / "t" / "a.txt", "inside\n");
    fs::create_directories(root() / "in" / "b");
    Pack(root() / "t", root() / "in" / "b" / "victim.zip", FormatFor(".zip"));
    fs::create_directories(outside() / "dir");
    fs::copy_file(root() / "in" / "b" / "victim.zip", outside() / "dir" / "victim.zip");
    UsePausingExtractor();
    const auto outsideBefore = OutsideState();
    auto run = Go("-r --verify --remove-originals");
    const fs::path job = WaitForPause();
    ASSERT_FALSE(job.empty());
    fs::rename(root() / "in" / "b", root() / "b.listed");
    fs::create_directory_symlink(outside() / "dir", root() / "in" / "b");
    WriteFile(job / "go", "");
    const RunResult r = run.get();
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // Nothing outside was read into a target or removed.
    EXPECT_EQ(OutsideState(), outsideBefore);
    EXPECT_TRUE(fs::exists(root() / "b.listed" / "victim.zip"));
    if (GetParam() == 1) {
        EXPECT_NE(r.err.find("b/victim.zip was not converted: a directory on its path is no longer a directory but a "
                             "link, which is not followed"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(root() / "out" / "b" / "victim.7z"));
    } else {
        // Another job may have taken the listed one before the swap; its
        // removal then finds the link and keeps it.
        EXPECT_TRUE(r.err.find("b/victim.zip was not converted: a directory on its path") != std::string::npos ||
                    r.err.find("b/victim.zip was converted; its original stays") != std::string::npos)
            << r.err;
    }
    // The others converted, and their originals went as asked.
    EXPECT_TRUE(fs::exists(root() / "out" / "a.7z"));
    EXPECT_FALSE(fs::exists(root() / "in" / "a.zip"));
}

TEST_P(Paused, ALockFileRemovedMidRunLetsNoSecondRunIn) {
    UsePausingExtractor();
    auto first = Go("");
    const fs::path job = WaitForPause();
    ASSERT_FALSE(job.empty());
    ASSERT_TRUE(fs::remove(root() / ".$work$.lock"));
    RunResult second = RunIn(root(), "timeout 120 " + Sh(PORTIVO_BINARY) + " GO " + Jobs());
    EXPECT_EQ(second.status, 1) << second.out << second.err;
    EXPECT_NE(second.err.find((root() / "$work$").string() + " is in use by another portivo run"), std::string::npos)
        << second.err;
    // The first run's jobs, the paused one among them, finish as if alone.
    WriteFile(job / "go", "");
    const RunResult r = first.get();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(Unpack(root() / "out" / (std::string(name) + ".7z"), root() / "check" / name)["a.txt"],
                  std::string("a of ") + name + ".zip\n");
    EXPECT_FALSE(fs::exists(root() / "$work$"));
}

INSTANTIATE_TEST_SUITE_P(OneJobAndThree, Paused, ::testing::Values(1, 3),
                         [](const auto& param) { return "jobs_" + std::to_string(param.param); });

INSTANTIATE_TEST_SUITE_P(OneJobAndThree, Boxed, ::testing::Values(1, 3),
                         [](const auto& param) { return "jobs_" + std::to_string(param.param); });

}  // namespace
}  // namespace portivo
