#include "platform/proc/commands.h"

#include "platform/fs/failure.h"
#include "platform/fs/tree_contents.h"
#include "platform/proc/command_box.h"
#include "platform/proc/command_output.h"
#include "platform/proc/interrupts.h"
#include "platform/proc/sandbox.h"
#include "platform/proc/seccomp_filter.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace portivo {

std::string CommandInterpreter() {
    const char* comspec = std::getenv("COMSPEC");
    return (comspec && *comspec) ? comspec : "/bin/sh";
}

namespace {

// The command RunCommand waits for, for AbandonCommand; -1 once reaped.
volatile std::sig_atomic_t g_command = 0;
volatile std::sig_atomic_t g_abandoned = 0;

// Blocks the orphan signal for its lifetime.
struct BlockOrphanSignal {
    sigset_t old;
    BlockOrphanSignal() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, kOrphanSignal);
        ::sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~BlockOrphanSignal() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
};

bool IsPlainByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("._-+/:@%,=", c);
}

// Archivers read a leading "-" as an option, "@" or "!" as a list file, and
// the like; a letter, a digit, "." or "_" (or a byte of a UTF-8 character)
// they take as a name.
bool StartsLikeAName(const std::string& name) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_';
}

// Ignores SIGINT and SIGQUIT for its lifetime, as system(3) does.
struct IgnoreInterrupts {
    struct sigaction oldInt {}, oldQuit {};
    bool active;
    explicit IgnoreInterrupts(bool on) : active(on) {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        if (active) sigaction(SIGINT, &ign, &oldInt);
        sigaction(SIGQUIT, &ign, &oldQuit);
    }
    ~IgnoreInterrupts() {
        if (active) sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
    }
};

int ExitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// The processes whose parent this program is, but the box's own holder.
std::vector<pid_t> Children() {
    std::vector<pid_t> pids;
    std::ifstream in("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    for (long pid; in >> pid;)
        if (!HoldsTheView(static_cast<pid_t>(pid))) pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

void Pause() {
    const timespec tick {0, 10 * 1000 * 1000};
    ::nanosleep(&tick, nullptr);
}

// Reaps what has died; true when no child is left.
bool ReapAll() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return Children().empty();
}

// What a command left behind has become this program's children: each is
// asked to end, then made to, and those it leaves in turn come to us too.
void EndLeftovers() {
    constexpr int kGraceTicks = 30;
    for (int round = 0; round < 100 && !ReapAll(); ++round) {
        for (pid_t pid : Children()) {
            ::kill(pid, SIGTERM);
            ::kill(pid, SIGCONT);
        }
        for (int tick = 0; tick < kGraceTicks && !ReapAll(); ++tick) Pause();
        for (pid_t pid : Children()) ::kill(pid, SIGKILL);
        for (int tick = 0; tick < kGraceTicks && !ReapAll(); ++tick) Pause();
    }
}

// The interpreter, or for an interactive shell the user's.
std::string ProgramFor(const std::string& line) {
    const char* shell = std::getenv("SHELL");
    return (line.empty() && shell && *shell) ? shell : CommandInterpreter();
}

}  // namespace

std::string NameAsArgument(const std::string& name) {
    return (!name.empty() && !StartsLikeAName(name)) ? "./" + name : name;
}

std::string QuoteName(const std::string& name) {
    std::string word = NameAsArgument(name);
    bool plain = !word.empty();
    for (unsigned char c : word)
        if (!IsPlainByte(c)) plain = false;
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::size_t CommandLineLimit() {
    // Linux takes no single argument longer than 32 pages.
    long page = ::sysconf(_SC_PAGESIZE);
    return static_cast<std::size_t>(page > 0 ? page : 4096) * 32 - 1;
}

namespace {

// Linux gives a command's arguments and environment a quarter of its stack
// limit, never less than 32 pages and never more than 6 MiB.
constexpr std::size_t kMostArgumentSpace = std::size_t {6} << 20;
constexpr std::size_t kLeastArgumentSpace = std::size_t {32} << 12;

// What the kernel counts of a command's start: each string with its end
// and its pointer, the program's path besides. The slack covers TMPDIR,
// which a detached command gets added, and what the interpreter adds when
// it starts the archiver with the same words.
std::size_t ArgumentBytes(const std::string& path, const std::vector<std::string>& args) {
    std::size_t bytes = path.size() + 1 + 64 * 1024;
    for (const std::string& a : args) bytes += a.size() + 1 + sizeof(char*);
    for (char** e = environ; *e; ++e) bytes += std::strlen(*e) + 1 + sizeof(char*);
    return bytes;
}

// Raises the soft stack limit far enough for a command's arguments while it
// starts and runs; the command inherits it at the fork. Threads have their
// stacks already, so of this process only the main thread's may grow more.
class StackForArguments {
public:
    explicit StackForArguments(std::size_t argumentBytes) {
        if (argumentBytes <= kLeastArgumentSpace || ::getrlimit(RLIMIT_STACK, &old_) != 0) return;
        const rlim_t want = static_cast<rlim_t>(argumentBytes) * 4;
        if (old_.rlim_cur == RLIM_INFINITY || want <= old_.rlim_cur) return;
        rlimit raised = old_;
        raised.rlim_cur = old_.rlim_max == RLIM_INFINITY ? want : std::min(want, old_.rlim_max);
        raised_ = raised.rlim_cur > old_.rlim_cur && ::setrlimit(RLIMIT_STACK, &raised) == 0;
    }
    ~StackForArguments() {
        if (raised_) ::setrlimit(RLIMIT_STACK, &old_);
    }
    StackForArguments(const StackForArguments&) = delete;
    StackForArguments& operator=(const StackForArguments&) = delete;

private:
    rlimit old_ {};
    bool raised_ = false;
};

}  // namespace

std::size_t ArgumentSpaceLimit() {
    rlimit stack {};
    if (::getrlimit(RLIMIT_STACK, &stack) != 0) return kLeastArgumentSpace;
    const rlim_t most = stack.rlim_max == RLIM_INFINITY ? stack.rlim_max : stack.rlim_max / 4;
    return std::max(kLeastArgumentSpace, static_cast<std::size_t>(std::min<rlim_t>(most, kMostArgumentSpace)));
}

bool FitsArgumentSpace(const std::string& line, const std::vector<std::string>& words) {
    const std::string program = ProgramFor(line);
    if (line.size() > CommandLineLimit()) return false;
    for (const std::string& w : words)
        if (w.size() > CommandLineLimit()) return false;
    std::vector<std::string> args = {program, "-c", line, program};
    std::size_t bytes = ArgumentBytes(program, args);
    for (const std::string& w : words) bytes += w.size() + 1 + sizeof(char*);
    return bytes <= ArgumentSpaceLimit();
}

namespace {

[[noreturn]] void ChildFails(int fd, int confining, int err) {
    ChildError e {confining, err};
    (void)!::write(fd, &e, sizeof e);
    ::_exit(127);
}

// Sets a disposition in the child; sigaction is async-signal-safe.
void Disposition(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

// Hands the terminal's foreground to group, or back, as shells do: a
// process outside the foreground gets SIGTTOU for asking unless it ignores it.
void GiveForeground(int tty, pid_t group) {
    struct sigaction ign {}, old {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGTTOU, &ign, &old);
    (void)::tcsetpgrp(tty, group);
    ::sigaction(SIGTTOU, &old, nullptr);
}

bool WaitFor(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return true;
}

// How a reaped command ended: what its child reported of a failure to be
// confined or to start, when it sent that, else its status.
void TakeEnd(ssize_t got, const ChildError& failed, int status, int& err, CommandEnd& end) {
    if (got == static_cast<ssize_t>(sizeof failed)) {
        if (failed.confining) {
            end.unconfined = true;
            end.confineError = failed.err;
        } else {
            err = failed.err;
        }
    } else if (err == 0) {
        end.exitStatus = ExitStatus(status);
    }
}

// Whether pid ended within ms milliseconds; it is not reaped.
bool EndsWithin(pid_t pid, int pidFd, long ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (pidFd >= 0) {
            pollfd p {pidFd, POLLIN, 0};
            int rc = ::poll(&p, 1, static_cast<int>(std::max(0L, std::min(left, 1000L * 1000))));
            if (rc > 0) return true;
        } else {
            siginfo_t info {};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return true;
            Pause();
        }
        if (left <= 0) return false;
    }
}

// The environment with TMPDIR set to dir, or as it is for an empty dir.
std::vector<std::string> EnvironmentWith(const std::string& dir) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (dir.empty() || std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    if (!dir.empty()) env.push_back("TMPDIR=" + dir);
    return env;
}

// Reads what fd holds now into relay; false at end of file or error.
bool Relay(int fd, OutputRelay& relay) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            relay.Take(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

// The descriptors of one detached command, closed with it.
struct Descriptors {
    int out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
    int null = -1, self = -1, child = -1;
    ~Descriptors() {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &report[0], &report[1], &null, &self, &child}) Close(*fd);
    }
    static void Close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

int RunDetached(const std::string& path, std::vector<char*>& argv, const CommandOptions& options, CommandEnd& end) {
    // The command's temporary directory, in its job's own.
    std::string tmp;
    if (!options.writable.empty()) {
        tmp = options.writable.front() + "/.portivo-tmp-XXXXXX";
        if (!::mkdtemp(tmp.data())) return errno;
    }
    struct RemoveTmp {
        const std::string& dir;
        const std::vector<std::string>& writable;
        ~RemoveTmp() {
            if (dir.empty()) return;
            std::string failed;
            if (EmptyDirectory(dir, failed) != 0) return;
            // An archive may have taken the owner's write from its "." (tar
            // does): the job's directory gets it back, as it would next.
            if (::rmdir(dir.c_str()) != 0 && errno == EACCES && MakeDirectoryUsable(writable.front()) == 0)
                ::rmdir(dir.c_str());
        }
    } removeTmp {tmp, options.writable};
    std::vector<std::string> env = EnvironmentWith(tmp);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> writable = options.writable;
    const unsigned layers = options.confine ? options.layers : 0;
    SandboxRules rules;
    BoxedStart start;
    start.path = path.c_str();
    start.argv = argv.data();
    start.envp = envp.data();
    if (layers & kLandlockLayer) {
        if (int err = rules.Build(writable, (layers & kScopesLayer) != 0)) {
            end.unconfined = true;
            end.confineError = err;
            return 0;
        }
        start.landlock = &rules;
    }
    if (layers & kSeccompLayer) {
        int err = 0;
        start.seccomp = TheSeccompFilter(err);
        if (!start.seccomp) {
            end.unconfined = true;
            end.confineError = err;
            return 0;
        }
        start.dropCapabilities = ::geteuid() == 0;
    }
    if (layers & kNamespaceLayer) {
        start.namespaces = true;
        // The view outlives the command: root's command must not be able to
        // change it for the next one.
        start.dropCapabilities = ::geteuid() == 0;
        start.writable = writable;
        PrepareNamespaces(start);
        char here[4096];
        if (::getcwd(here, sizeof here)) start.currentDir = here;
    }
    start.memoryBytes = static_cast<rlim_t>(options.memoryLimit) << 20;

    Descriptors fd;
    if (::pipe2(fd.out, O_CLOEXEC) != 0 || ::pipe2(fd.err, O_CLOEXEC) != 0 || ::pipe2(fd.report, O_CLOEXEC) != 0)
        return errno;
    fd.null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd.null < 0) return errno;
    fd.self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    start.nullFd = fd.null;
    start.outFd = fd.out[1];
    start.errFd = fd.err[1];
    start.reportFd = fd.report[1];
    start.parentPidFd = fd.self;

    IgnoreInterrupts ignore(options.ignoreInterrupts);
    if (options.endLeftovers) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::optional<BlockOrphanSignal> block(std::in_place);
    start.mask = block->old;
    pid_t boxInit = -1;
    const pid_t pid = StartBoxed(start, boxInit);
    const int startErr = pid < 0 ? errno : 0;
    if (pid > 0) g_command = pid;
    block.reset();
    for (int* open : {&fd.report[1], &fd.null, &fd.self, &fd.out[1], &fd.err[1]}) Descriptors::Close(*open);
    int result = 0;
    if (pid < 0) {
        if (start.namespaces) {
            end.unconfined = true;
            end.confineError = startErr;
        } else {
            result = startErr;
        }
    } else {
        ChildError failed {};
        ssize_t got;
        while ((got = ::read(fd.report[0], &failed, sizeof failed)) < 0 && errno == EINTR) {
        }
        OutputRelay toLog(options.outputFd >= 0 ? options.outputFd : STDOUT_FILENO);
        OutputRelay toErr(options.errorFd >= 0 ? options.errorFd : STDERR_FILENO);
        fd.child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        const int pidFd = fd.child;
        const int out = fd.out[0], err = fd.err[0];
        ::fcntl(out, F_SETFL, O_NONBLOCK);
        ::fcntl(err, F_SETFL, O_NONBLOCK);
        using Clock = std::chrono::steady_clock;
        const Clock::time_point never = Clock::time_point::max();
        const Clock::time_point deadline = options.timeLimit > 0 ? Clock::now() + std::chrono::seconds(options.timeLimit) : never;
        Clock::time_point killAt = never;
        bool stopping = false, outOpen = true, errOpen = true;
        auto stop = [&] {
            stopping = true;
            ::kill(-pid, SIGTERM);
            ::kill(-pid, SIGCONT);
            // The box's init hands it on to what left the command's group.
            if (boxInit > 0) ::kill(boxInit, SIGTERM);
            killAt = Clock::now() + std::chrono::seconds(2);
        };
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (!stopping && options.interrupts && options.interrupts->Pending()) {
                end.interrupted = true;
                stop();
            } else if (!stopping && now >= deadline) {
                end.timedOut = true;
                stop();
            } else if (now >= killAt) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                killAt = never;
            }
            // A signal ends the wait at once; the bound covers one that
            // came just before it began.
            long wait = 100;
            for (Clock::time_point t : {deadline, killAt})
                if (t != never && !(stopping && t == deadline))
                    wait = std::min<long>(wait, std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1));
            pollfd p[3] = {{pidFd, POLLIN, 0}, {outOpen ? out : -1, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
            const int ready = ::poll(p, 3, pidFd >= 0 ? static_cast<int>(wait) : 10);
            if (ready < 0 && errno != EINTR) break;
            if (outOpen && (p[1].revents & (POLLIN | POLLHUP))) outOpen = Relay(out, toLog);
            if (errOpen && (p[2].revents & (POLLIN | POLLHUP))) errOpen = Relay(err, toErr);
            bool ended = pidFd >= 0 && (p[0].revents & POLLIN);
            if (pidFd < 0) {
                siginfo_t info {};
                ended = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
            }
            if (ended) break;
        }
        // What it wrote before it ended; what it left running may hold the
        // pipes for ever, so no more than that.
        if (outOpen) Relay(out, toLog);
        if (errOpen) Relay(err, toErr);
        toLog.Finish();
        toErr.Finish();
        // What it left in its group goes with it.
        if (stopping) ::kill(-pid, SIGKILL);
        int status = 0;
        if (!WaitFor(pid, status)) result = errno;
        g_command = -1;  // reaped: only its leftovers remain
        // They end with the box.
        EndBox(boxInit);
        TakeEnd(got, failed, status, result, end);
    }
    if (options.endLeftovers) {
        EndLeftovers();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    BlockOrphanSignal last;
    g_command = 0;
    if (g_abandoned) ::_exit(128 + SIGKILL);
    return result;
}

}  // namespace

int RunCommand(const std::string& line, const CommandOptions& options, int& exitStatus) {
    CommandEnd end;
    int err = RunCommand(line, options, end);
    exitStatus = end.exitStatus;
    if (err == 0 && end.unconfined) err = end.confineError;
    return err;
}

int RunCommand(const std::string& line, const CommandOptions& options, CommandEnd& end) {
    end = CommandEnd {};
    const std::string program = ProgramFor(line);
    std::string path = program;
    if (program.find('/') == std::string::npos) {
        const char* search = std::getenv("PATH");
        path = FindOnPath(program, search ? search : "/bin:/usr/bin");
        if (path.empty()) return ENOENT;
    }
    std::vector<std::string> args = {program};
    if (!line.empty()) {
        // The words follow as $0 and "$@": no shell reads them as its text.
        args = {program, "-c", line};
        if (!options.words.empty()) {
            args.reserve(args.size() + 1 + options.words.size());
            args.push_back(program);
            args.insert(args.end(), options.words.begin(), options.words.end());
        }
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const StackForArguments stack(ArgumentBytes(path, args));
    if (options.detach) return RunDetached(path, argv, options, end);

    SandboxRules rules;
    if (options.confine) {
        if (int err = rules.Build(options.writable)) {
            end.unconfined = true;
            end.confineError = err;
            return 0;
        }
    }
    const bool ownGroup = options.timeLimit > 0;
    const bool foreground = ownGroup && ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;

    IgnoreInterrupts ignore(options.ignoreInterrupts);
    if (options.endLeftovers) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The command is known to AbandonCommand from its first instant.
    std::optional<BlockOrphanSignal> block(std::in_place);
    // From here to the exec the child makes system calls only: the program
    // may have other threads.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        for (int sig : {SIGINT, SIGQUIT, SIGPIPE, kOrphanSignal}) Disposition(sig, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &block->old, nullptr);
        if (options.errorFd >= 0 && ::dup2(options.errorFd, STDERR_FILENO) < 0) ChildFails(report[1], 0, errno);
        if (ownGroup) {
            ::setpgid(0, 0);
            if (foreground) GiveForeground(STDIN_FILENO, ::getpid());
        }
        if (options.memoryLimit > 0) {
            const rlim_t bytes = static_cast<rlim_t>(options.memoryLimit) << 20;
            const rlimit limit {bytes, bytes};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ChildFails(report[1], 0, errno);
        }
        if (options.confine)
            if (int err = rules.ApplyInChild()) ChildFails(report[1], 1, err);
        ::execve(path.c_str(), argv.data(), environ);
        ChildFails(report[1], 0, errno);
    }
    int err = pid < 0 ? errno : 0;
    if (pid > 0) g_command = pid;
    block.reset();
    ::close(report[1]);
    if (pid > 0) {
        if (ownGroup) ::setpgid(pid, pid);  // whichever of the two comes first
        ChildError failed {};
        ssize_t got;
        while ((got = ::read(report[0], &failed, sizeof failed)) < 0 && errno == EINTR) {
        }
        int pidFd = -1;
        if (got != static_cast<ssize_t>(sizeof failed) && options.timeLimit > 0) {
            pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
            if (!EndsWithin(pid, pidFd, options.timeLimit * 1000L)) {
                end.timedOut = true;
                constexpr long kGraceMs = 2000;
                ::kill(-pid, SIGTERM);
                ::kill(-pid, SIGCONT);
                if (!EndsWithin(pid, pidFd, kGraceMs)) ::kill(-pid, SIGKILL);
                // What it left in its group goes the same way.
                ::kill(-pid, SIGKILL);
            }
            if (pidFd >= 0) ::close(pidFd);
        }
        int status = 0;
        if (!WaitFor(pid, status)) err = errno;
        g_command = -1;  // reaped: only its leftovers remain
        if (foreground) GiveForeground(STDIN_FILENO, ::getpgrp());
        TakeEnd(got, failed, status, err, end);
    }
    ::close(report[0]);
    if (options.endLeftovers) {
        EndLeftovers();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    BlockOrphanSignal last;
    g_command = 0;
    if (g_abandoned) ::_exit(128 + SIGKILL);
    return err;
}

bool AbandonCommand() {
    const pid_t pid = g_command;
    if (pid == 0) return false;
    g_abandoned = 1;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::kill(-pid, SIGKILL);  // the group it leads under a time limit, if any
    }
    return true;
}

int RunCommandLine(const std::string& line) {
    int status = 0;
    if (int err = RunCommand(line, CommandOptions {}, status)) {
        throw Failure("cannot run " + ProgramFor(line) + ": " + std::strerror(err));
    }
    return status;
}

std::string FindOnPath(const std::string& name, const std::string& searchPath) {
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = searchPath.find(':', start);
        std::string dir = searchPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) return "";
        start = colon + 1;
    }
}

}  // namespace portivo
