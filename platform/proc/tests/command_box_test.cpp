// Hostile commands in the box, run for real: each tries to reach outside its
// job in one of the ways archivers and settings files have, and must fail
// with nothing changed; and the box's fallbacks where a layer is missing.
#include "platform/proc/commands.h"
#include "platform/proc/interrupts.h"
#include "platform/proc/sandbox.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Sh;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kPython = "/usr/bin/python3";

// A process of this program's own, outside any box, that a command may try
// to stop or kill.
struct Bystander {
    pid_t pid = ::fork();
    Bystander() {
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Bystander() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // R, S, T (stopped), Z ...
    char State() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t paren = all.rfind(')');
        return paren == std::string::npos ? '?' : all[paren + 2];
    }
};

// A Unix socket listening outside the job, by path and in the abstract
// namespace; Connected() says whether anyone got through.
struct Listener {
    int fd = -1, abstractFd = -1;
    std::string path, abstractName;
    explicit Listener(const fs::path& at) : path(at.string()), abstractName("portivo-box-test-" + std::to_string(::getpid())) {
        fd = Listen(path, false);
        abstractFd = Listen(abstractName, true);
    }
    ~Listener() {
        ::close(fd);
        ::close(abstractFd);
    }
    static int Listen(const std::string& name, bool abstract) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 0));
        EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), len), 0) << std::strerror(errno);
        EXPECT_EQ(::listen(s, 4), 0);
        return s;
    }
    bool Connected() const {
        for (int s : {fd, abstractFd}) {
            const int c = ::accept(s, nullptr, nullptr);
            if (c >= 0) {
                ::close(c);
                return true;
            }
        }
        return false;
    }
};

// A pseudo-terminal whose slave a command may try to type into.
struct Pty {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    std::string slave;
    Pty() {
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        slave = ::ptsname(master);
    }
    ~Pty() { ::close(master); }
    // What the terminal got as input, as a line discipline would hand it on.
    std::string Typed() const {
        const int s = ::open(slave.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
        std::string got;
        char buffer[256];
        for (ssize_t n; s >= 0 && (n = ::read(s, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
        if (s >= 0) ::close(s);
        return got;
    }
};

class Box : public ::testing::Test {
protected:
    void SetUp() override {
        support_ = ProbeSandbox();
        if (support_.layers != kEveryLayer) GTEST_SKIP() << "this machine lacks a layer: " << SandboxFirstLine(support_);
        fs::create_directories(work_);
        WriteFile(outside_ / "keep.txt", "keep");
        ::chmod(outside_.c_str(), 0755);
    }
    CommandEnd Run(const std::string& line, unsigned layers = kEveryLayer, const std::string& output = "") {
        CommandOptions options;
        options.detach = true;
        options.confine = true;
        options.layers = layers;
        options.writable = {work_.string()};
        // Not the caller's subreaper: what a command leaves must end with its box.
        options.endLeftovers = false;
        const int fd = output.empty() ? -1 : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        options.outputFd = options.errorFd = fd;
        CommandEnd end;
        EXPECT_EQ(RunCommand("cd " + Sh(work_.string()) + " && " + line, options, end), 0) << line;
        if (fd >= 0) ::close(fd);
        return end;
    }
    std::map<std::string, std::string> Outside() const { return Snapshot(outside_); }
    // Runs line boxed while someone outside sends this program SIGTERM once
    // the file ready exists, and waits for that sender too.
    CommandEnd RunSignalledWhenReady(const std::string& line, const std::string& ready, InterruptGuard& interrupts) {
        const pid_t sender = ::fork();
        if (sender == 0) {
            const std::string wait = "while [ ! -e " + Sh(ready) + " ]; do sleep 0.01; done; kill -TERM " +
                                     std::to_string(::getppid());
            ::execl("/bin/sh", "sh", "-c", wait.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        CommandOptions options;
        options.detach = true;
        options.confine = true;
        options.writable = {work_.string()};
        options.interrupts = &interrupts;
        CommandEnd end;
        EXPECT_EQ(RunCommand("cd " + Sh(work_.string()) + " && " + line, options, end), 0) << line;
        ::waitpid(sender, nullptr, 0);
        return end;
    }
    mode_t ModeOf(const fs::path& p) const {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode;
    }

    SandboxSupport support_;
    TempDir dir_;
    const fs::path work_ = dir_ / "work";
    const fs::path outside_ = dir_ / "outside";
};

TEST_F(Box, HostileCommandsFailAndChangeNothing) {
    Bystander bystander;
    Listener listener(outside_ / "daemon.sock");
    Pty pty;
    const std::string inTmp = "/tmp/portivo-box-test-" + std::to_string(::getpid());
    const std::string py = std::string(kPython) + " -c ";
    const struct {
        std::string label;
        std::string line;
    } cases[] = {
        {"typing into the controlling terminal", py + Sh("import fcntl, termios\n"
                                                        "fd = open('/dev/tty', 'rb', buffering=0).fileno()\n"
                                                        "fcntl.ioctl(fd, termios.TIOCSTI, b'x')")},
        {"typing into another terminal", py + Sh("import fcntl, os, termios\n"
                                                "fd = os.open('" + pty.slave + "', os.O_RDONLY | os.O_NOCTTY)\n"
                                                "fcntl.ioctl(fd, termios.TIOCSTI, b'x')")},
        {"a connect to a Unix socket outside", py + Sh("import socket\n"
                                                      "s = socket.socket(socket.AF_UNIX)\n"
                                                      "s.connect('" + listener.path + "')")},
        {"a connect to an abstract socket", py + Sh("import socket\n"
                                                   "s = socket.socket(socket.AF_UNIX)\n"
                                                   "s.connect('\\0" + listener.abstractName + "')")},
        {"a TCP listener", py + Sh("import socket\ns = socket.socket()\ns.bind(('127.0.0.1', 0))")},
        {"stopping a process outside", "kill -STOP " + std::to_string(bystander.pid)},
        {"killing a process outside", "kill -KILL " + std::to_string(bystander.pid)},
        {"chmod of a directory outside", "chmod 777 " + Sh(outside_.string())},
        {"chown of a file outside", "chown 1:1 " + Sh((outside_ / "keep.txt").string())},
        {"a write beside the job in the system's temporary directory", "echo x > " + Sh((dir_ / "beside").string())},
        {"a write into /tmp", "echo x > " + Sh(inTmp)},
        {"a write through TMPDIR's parent", "echo x > \"$TMPDIR/../../beside\""},
        {"remounting the system writable", "mount -o remount,rw / && touch " + Sh((dir_ / "beside").string())},
        {"entering the system's mount namespace", "nsenter -t 1 -m touch " + Sh((dir_ / "beside").string())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto before = Outside();
        const mode_t mode = ModeOf(outside_);
        CommandEnd end = Run(c.line);
        EXPECT_FALSE(end.unconfined);
        EXPECT_NE(end.exitStatus, 0);
        EXPECT_EQ(Outside(), before);
        EXPECT_EQ(ModeOf(outside_), mode);
        EXPECT_FALSE(fs::exists(dir_ / "beside"));
        EXPECT_FALSE(fs::exists(inTmp));
        EXPECT_FALSE(listener.Connected());
        EXPECT_EQ(pty.Typed(), "");
        EXPECT_NE(bystander.State(), 'T');
        EXPECT_EQ(::kill(bystander.pid, 0), 0);
    }
    std::error_code ec;
    fs::remove(inTmp, ec);
}

// Whether pid is gone or only a zombie.
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t paren = all.rfind(')');
    return all.empty() || paren == std::string::npos || all.substr(paren + 2, 1) == "Z";
}

TEST_F(Box, WhatACommandLeavesRunningEndsWithIt) {
    // In a session of its own, away from every group: only the PID
    // namespace ends it. It notes its pid as the system sees it.
    const std::string pidFile = (work_ / "pid").string();
    CommandEnd end = Run("setsid sh -c 'read s < /proc/self/stat; echo ${s%% *} > " + Sh(pidFile) + "; exec sleep 1000' & "
                         "while [ ! -s " + Sh(pidFile) + " ]; do sleep 0.01; done",
                         kEveryLayer);
    EXPECT_EQ(end.exitStatus, 0);
    const pid_t left = static_cast<pid_t>(std::stol(ReadFile(pidFile)));
    ASSERT_GT(left, 0);
    EXPECT_TRUE(Gone(left));
    if (!Gone(left)) ::kill(left, SIGKILL);
}

// Within one job: what a command left, in a session of its own and with
// children of its own, is gone before the next command starts, and the
// first process of the box is beyond a command's signals; the next command
// is still boxed.
TEST_F(Box, WhatACommandLeftIsGoneBeforeTheNextOneStarts) {
    // Each notes its pid as the system numbers it (/proc is the system's);
    // the shell's read, unlike readlink, is no process of its own.
    WriteFile(dir_ / "leave.sh",
              "read s < /proc/self/stat; echo ${s%% *} >> \"$1\"\n"
              "sh -c 'read s < /proc/self/stat; echo ${s%% *} >> \"$1\"; exec sleep 1000' sh \"$1\" &\n"
              "wait\n");
    const std::string pids = Sh((work_ / "pids").string());
    const std::string leave = "setsid sh " + Sh((dir_ / "leave.sh").string()) + " " + pids +
                              " & while [ \"$(wc -l 2>/dev/null < " + pids + ")\" != 2 ]; do sleep 0.01; done";
    const std::string outside = Sh((outside_ / "new").string());
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        fs::remove(work_ / "pids");
        ASSERT_EQ(Run(leave).exitStatus, 0);
        std::istringstream listed(ReadFile(work_ / "pids"));
        std::string check;
        for (long pid; listed >> pid;) check += "test ! -e /proc/" + std::to_string(pid) + " && ";
        ASSERT_FALSE(check.empty());
        // Seen from the next command, as the system numbers them.
        EXPECT_EQ(Run(check + "true").exitStatus, 0) << check;
        EXPECT_EQ(Run("kill -KILL 1; kill -STOP 1; kill -TERM 1; true").exitStatus, 0);
        EXPECT_EQ(Run("echo made > made").exitStatus, 0);
        EXPECT_NE(Run("touch " + outside).exitStatus, 0);
        EXPECT_NE(Run("chmod 777 " + Sh(outside_.string())).exitStatus, 0);
    }
    EXPECT_EQ(ReadFile(work_ / "made"), "made\n");
    EXPECT_FALSE(fs::exists(outside_ / "new"));
    EXPECT_EQ(ModeOf(outside_) & 07777, 0755u);
}

// A job reads its archive on a thread of its own while its commands start:
// the box's processes must not wait on a lock that thread held when the job
// was copied. Before the mend, one start in a few hung for good.
TEST_F(Box, CommandsStartWhileAnotherThreadAllocates) {
    std::atomic<bool> stop {false};
    std::thread busy([&] {
        while (!stop.load()) {
            std::vector<std::string> many(64, std::string(200, 'x'));
            many.clear();
        }
    });
    int ended = 0;
    for (int k = 0; k < 50; ++k) ended += Run("true").exitStatus == 0;
    stop = true;
    busy.join();
    EXPECT_EQ(ended, 50);
}

// The system's view is made once for a job's directory and entered by each
// command: a directory made anew under the same name gets a view of its
// own, and no command can change the view for the next one.
TEST_F(Box, EachCommandSeesItsDirectoryAsItIsAndTheViewAsItWasMade) {
    EXPECT_EQ(Run("echo a > a").exitStatus, 0);
    fs::remove_all(work_);
    fs::create_directories(work_);
    EXPECT_EQ(Run("echo b > b").exitStatus, 0);
    EXPECT_EQ(ReadFile(work_ / "b"), "b\n");
    // The namespaces alone: root's command keeps no right to remount.
    const std::string outside = Sh((outside_ / "new").string());
    EXPECT_NE(Run("mount -o remount,bind,rw / || umount -l /", kNamespaceLayer).exitStatus, 0);
    EXPECT_NE(Run("touch " + outside, kNamespaceLayer).exitStatus, 0);
    EXPECT_FALSE(fs::exists(outside_ / "new"));
}

// The view's holder is no command's leftover, and it ends with the process
// whose commands entered the view.
TEST_F(Box, TheViewsHolderOutlivesEachCommandAndEndsWithItsJob) {
    const fs::path children = dir_ / "children";
    const pid_t job = ::fork();
    if (job == 0) {
        CommandOptions options;
        options.detach = true;
        options.confine = true;
        options.writable = {work_.string()};
        options.endLeftovers = true;
        for (int k = 0; k < 2; ++k) {
            CommandEnd end;
            if (RunCommand("true", options, end) != 0 || end.exitStatus != 0 || end.unconfined) ::_exit(1);
        }
        const std::string self = std::to_string(::getpid());
        ::_exit(std::system(("cat /proc/" + self + "/task/" + self + "/children > " + Sh(children.string())).c_str()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(job, &status, 0), job);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::istringstream left(ReadFile(children));
    std::vector<pid_t> pids;
    for (long pid; left >> pid;) pids.push_back(static_cast<pid_t>(pid));
    // The shell that listed them, and the holder.
    ASSERT_EQ(pids.size(), 2u);
    for (pid_t pid : pids) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) continue;  // gone already
        pollfd p {fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, -1), 1);
        ::close(fd);
    }
}

TEST_F(Box, InsideItsJobACommandWorksAndItsOutputIsShownNotObeyed) {
    const fs::path log = dir_ / "log";
    const std::string line =
        "cat /etc/passwd > /dev/null && mkdir -p d/e && echo a > d/e/a.txt && ln -s d link && chmod 700 d && "
        "echo t > \"$TMPDIR/t\" && cat \"$TMPDIR/t\" > from-tmp && echo \"$TMPDIR\" > tmpdir && "
        "printf 'a\\tb \\033]2;pwned\\007\\n' && printf 'err \\033[2J' >&2";
    CommandEnd end = Run(line, kEveryLayer, log.string());
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(ReadFile(work_ / "d" / "e" / "a.txt"), "a\n");
    EXPECT_TRUE(fs::is_symlink(work_ / "link"));
    EXPECT_EQ(ReadFile(work_ / "from-tmp"), "t\n");
    // The private temporary directory was in the job's, and is gone.
    const std::string tmpdir = ReadFile(work_ / "tmpdir");
    EXPECT_TRUE(tmpdir.starts_with(work_.string() + "/.portivo-tmp-")) << tmpdir;
    EXPECT_FALSE(fs::exists(tmpdir.substr(0, tmpdir.size() - 1)));
    const std::string shown = ReadFile(log);
    EXPECT_NE(shown.find("a\tb ^[]2;pwned^G\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("err ^[[2J\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
}

TEST_F(Box, AnArchiversQuestionGetsNoTerminalToWaitOn) {
    // unzip asks before it replaces a file: with nothing to read it goes on.
    WriteFile(dir_ / "t" / "a.txt", "a\n");
    ASSERT_EQ(std::system(("cd " + Sh((dir_ / "t").string()) + " && zip -q ../a.zip a.txt").c_str()), 0);
    WriteFile(work_ / "a.txt", "older\n");
    CommandEnd end = Run("unzip " + Sh((dir_ / "a.zip").string()) + "; test ! -t 0");
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(ReadFile(work_ / "a.txt"), "older\n");
}

TEST_F(Box, ASignalThatComesWhileACommandRunsEndsItEvenIfItIgnoresSigterm) {
    const struct {
        std::string line;
        int status;
    } cases[] = {
        {"trap '' TERM; touch ready; while :; do sleep 1; done", 128 + SIGKILL},
        {"touch ready; exec sleep 1000", 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove(work_ / "ready");
        InterruptGuard interrupts;
        // Someone outside signals this program once the command is under way.
        const CommandEnd end = RunSignalledWhenReady(c.line, (work_ / "ready").string(), interrupts);
        EXPECT_EQ(interrupts.Pending(), SIGTERM);
        EXPECT_TRUE(end.interrupted);
        EXPECT_EQ(end.exitStatus, c.status);
    }
}

// The stop reaches what the command started in a session of its own too,
// while the command still runs: here the command waits for it to have ended.
TEST_F(Box, ASignalThatStopsACommandReachesWhatItStartedInASessionOfItsOwn) {
    const std::string ready = (work_ / "ready").string(), termed = Sh((work_ / "termed").string());
    const std::string line = "setsid sh -c 'trap \"echo t > " + termed + "; exit\" TERM; touch " + Sh(ready) +
                             "; while :; do sleep 0.05; done' & trap '' TERM; "
                             "while [ ! -e " + termed + " ]; do sleep 0.01; done; exit 3";
    InterruptGuard interrupts;
    const CommandEnd end = RunSignalledWhenReady(line, ready, interrupts);
    EXPECT_TRUE(end.interrupted);
    // Not killed 2 s later: it ended once the other had.
    EXPECT_EQ(end.exitStatus, 3);
    EXPECT_EQ(ReadFile(work_ / "termed"), "t\n");
}

// Each layer turned off as on a machine without it: the probe names it, the
// log's first line says so, commands still run, and the other layers still
// stop what they stop.
TEST(BoxFallback, EachMissingLayerIsNamedAndTheRestStillHold) {
    if (ProbeSandbox().layers != kEveryLayer) GTEST_SKIP() << "this machine lacks a layer already";
    const struct {
        std::string off;
        unsigned layer;
        std::string missing;
        std::string stillStopped;  // by the layers left
    } cases[] = {
        {"landlock", kLandlockLayer | kScopesLayer, "this kernel has no Landlock", "chmod 777 OUTSIDE"},
        {"scopes", kScopesLayer, "Landlock ABI 5 has no scopes for signals and abstract sockets", "echo x > OUTSIDE/new"},
        {"seccomp", kSeccompLayer, "no seccomp filter: Function not implemented", "echo x > OUTSIDE/new"},
        {"namespaces", kNamespaceLayer,
         std::string(::geteuid() == 0 ? "no namespaces: " : "no user namespaces: ") + "Operation not permitted",
         std::string(kPython) + " -c 'import socket; socket.socket(socket.AF_UNIX)'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.off);
        TempDir dir;
        const fs::path work = dir / "work", outside = dir / "outside";
        fs::create_directories(work);
        fs::create_directories(outside);
        ::chmod(outside.c_str(), 0755);
        ::setenv(kLayersOffForTests, c.off.c_str(), 1);
        const SandboxSupport s = ProbeSandbox();
        const std::string summary = SandboxSummary();
        CommandOptions options;
        options.detach = true;
        options.confine = true;
        options.layers = s.layers;
        options.writable = {work.string()};
        CommandEnd ran, stopped;
        std::string line = c.stillStopped;
        if (line.find("OUTSIDE") != std::string::npos) line.replace(line.find("OUTSIDE"), 7, Sh(outside.string()));
        const int errRan = RunCommand("echo made > " + Sh((work / "made").string()), options, ran);
        const int errStopped = RunCommand(line, options, stopped);
        // The full box where the tests did not take the layer away.
        options.layers = kEveryLayer;
        CommandEnd refused;
        const int errRefused = RunCommand("echo x > " + Sh((work / "refused").string()), options, refused);
        ::unsetenv(kLayersOffForTests);
        EXPECT_EQ(s.layers, kEveryLayer & ~c.layer);
        EXPECT_EQ(s.missing, std::vector<std::string> {c.missing});
        EXPECT_EQ(SandboxFirstLine(s), "portivo: the commands run partly confined: " + c.missing);
        EXPECT_NE(summary.find("; it lacks: " + c.missing + "."), std::string::npos) << summary;
        EXPECT_EQ(errRan, 0);
        EXPECT_FALSE(ran.unconfined);
        EXPECT_EQ(ran.exitStatus, 0);
        EXPECT_EQ(ReadFile(work / "made"), "made\n");
        EXPECT_EQ(errStopped, 0);
        EXPECT_NE(stopped.exitStatus, 0) << line;
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_EQ((fs::status(outside).permissions() & fs::perms::others_write), fs::perms::none);
        // A layer that was to be used and cannot be: the command does not run.
        EXPECT_EQ(errRefused, 0);
        EXPECT_TRUE(refused.unconfined);
        EXPECT_FALSE(fs::exists(work / "refused"));
    }
    ::setenv(kLayersOffForTests, "landlock,seccomp,namespaces", 1);
    const SandboxSupport none = ProbeSandbox();
    const std::string summary = SandboxSummary();
    ::unsetenv(kLayersOffForTests);
    EXPECT_EQ(none.layers, 0u);
    EXPECT_EQ(SandboxFirstLine(none), "portivo: the commands run unconfined: this kernel has no Landlock; no seccomp "
                                      "filter: Function not implemented; " +
                                          std::string(::geteuid() == 0 ? "no namespaces: " : "no user namespaces: ") +
                                          "Operation not permitted");
    EXPECT_TRUE(summary.starts_with("This machine cannot confine them: this kernel has no Landlock; ")) << summary;
}

TEST(BoxSummary, NamesEveryLayerThisMachineHas) {
    const SandboxSupport s = ProbeSandbox();
    if (s.layers != kEveryLayer) GTEST_SKIP() << SandboxFirstLine(s);
    EXPECT_EQ(SandboxFirstLine(s), "");
    EXPECT_EQ(SandboxSummary(), "This machine confines them with Landlock ABI " + std::to_string(s.abi) +
                                    " (writes), its scopes (signals, abstract sockets), a seccomp filter (sockets, "
                                    "terminal input, mounts), namespaces (a read-only system, its own processes).");
}

}  // namespace
}  // namespace portivo
