#include "platform/proc/command_box.h"

#include "platform/proc/sandbox.h"
#include "platform/proc/seccomp_filter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <linux/mount.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace portivo {

namespace {

// What runs on a stack of ours, which the address sanitizer does not know
// and warns of on the way to _exit.
#define PORTIVO_OWN_STACK __attribute__((no_sanitize_address))

[[noreturn]] PORTIVO_OWN_STACK void Fail(int fd, int confining, int err) {
    ChildError e {confining, err};
    (void)!::write(fd, &e, sizeof e);
    ::_exit(127);
}

int WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const ssize_t n = ::write(fd, text.data(), text.size());
    const int err = n == static_cast<ssize_t>(text.size()) ? 0 : (n < 0 ? errno : EIO);
    ::close(fd);
    return err;
}

// The namespaces' own: the id maps, then the system read-only with the
// writable directories mounted over it as they were. Only system calls.
int MakeView(const BoxedStart& s) {
    if (!s.uidMap.empty()) {
        if (int err = WriteProcFile("/proc/self/uid_map", s.uidMap)) return err;
        if (int err = WriteProcFile("/proc/self/setgroups", "deny")) return err;
        if (int err = WriteProcFile("/proc/self/gid_map", s.gidMap)) return err;
    }
    // Nothing done here may reach the system's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    int trees[8];
    std::size_t n = 0;
    for (const std::string& dir : s.writable) {
        if (n == sizeof trees / sizeof trees[0]) return E2BIG;
        const long fd = ::syscall(SYS_open_tree, AT_FDCWD, dir.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) continue;
            return errno;
        }
        trees[n++] = static_cast<int>(fd);
    }
    mount_attr readOnly {};
    readOnly.attr_set = MOUNT_ATTR_RDONLY;
    if (::syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &readOnly, sizeof readOnly) != 0) return errno;
    std::size_t k = 0;
    for (const std::string& dir : s.writable) {
        if (k == n) break;
        if (::syscall(SYS_move_mount, trees[k], "", AT_FDCWD, dir.c_str(), MOVE_MOUNT_F_EMPTY_PATH) != 0) return errno;
        ::close(trees[k++]);
    }
    // The current directory still stands on the mount below.
    if (!s.currentDir.empty() && ::chdir(s.currentDir.c_str()) != 0) return errno;
    return 0;
}

// A held view instead, made as MakeView makes one.
int EnterView(const BoxedStart& s) {
    if (::setns(s.viewFd, CLONE_NEWNS) != 0) return errno;
    // Entering leaves this process at the view's root.
    if (!s.currentDir.empty() && ::chdir(s.currentDir.c_str()) != 0) return errno;
    return 0;
}

// Ends this process when the caller is gone, now or later.
void DieWithCaller(int pidFd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (pidFd >= 0) {
        pollfd p {pidFd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) ::_exit(128 + SIGKILL);
    }
}

// The capabilities a root archiver needs to give files their owners and
// modes; every other one leaves the bounding set, so the command never has it.
void KeepOnlyFileCapabilities() {
    constexpr int kKept[] = {CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_FSETID};
    for (int cap = 0; cap < 64; ++cap) {
        bool kept = false;
        for (int k : kKept) kept = kept || k == cap;
        if (!kept && ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL) break;
    }
}

// From the standard files to the exec, in the command's own process.
[[noreturn]] PORTIVO_OWN_STACK void Exec(const BoxedStart& s) {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &old) != 0) continue;
        // Caught ones go back to the default; ignored ones stay, as exec leaves them.
        if (old.sa_handler != SIG_IGN) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(sig, &dfl, nullptr);
        }
    }
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &s.mask, nullptr);
    if (::dup2(s.nullFd, STDIN_FILENO) < 0 || ::dup2(s.outFd, STDOUT_FILENO) < 0 || ::dup2(s.errFd, STDERR_FILENO) < 0)
        Fail(s.reportFd, 0, errno);
    // The run's locks, pipes and directories are none of the command's business.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    if (s.memoryBytes > 0) {
        const rlimit limit {s.memoryBytes, s.memoryBytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) Fail(s.reportFd, 0, errno);
    }
    if (s.dropCapabilities) KeepOnlyFileCapabilities();
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail(s.reportFd, 1, errno);
    if (s.landlock)
        if (int err = s.landlock->ApplyInChild()) Fail(s.reportFd, 1, err);
    if (s.seccomp)
        if (int err = s.seccomp->ApplyInChild()) Fail(s.reportFd, 1, err);
    ::execve(s.path, s.argv, s.envp);
    Fail(s.reportFd, 0, errno);
}

long CloneInto(unsigned long flags) {
    // Like fork: the child goes on with a copy of this stack.
    return ::syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, 0);
}

volatile pid_t g_boxedCommand = 0;

// In the box's init: what the caller sends the box goes on to everything
// in it.
extern "C" void PassOn(int sig) {
    if (g_boxedCommand > 0) ::kill(-1, sig);
}

// The signals a box's init hands on to everything in it.
constexpr int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCONT, SIGUSR1, SIGUSR2, SIGALRM};

void PassSignalsOn() {
    struct sigaction pass {};
    pass.sa_handler = PassOn;
    sigemptyset(&pass.sa_mask);
    for (int sig : kPassedOn) ::sigaction(sig, &pass, nullptr);
}

// The command's stack until it execs, in the init's own copy of memory.
alignas(64) char g_execStack[256 * 1024];

PORTIVO_OWN_STACK int ExecOnItsStack(void* start) { Exec(*static_cast<const BoxedStart*>(start)); }

// The first process of the PID namespace: it starts the command, hands on
// the signals it gets, reaps whatever is left to it, and ends with the
// command's status, whereupon the kernel ends everything else in the box.
[[noreturn]] void BeInit(const BoxedStart& s) {
    // Not fork(): this process was cloned bare from one with threads, so
    // the C library's locks may be held for ever, and fork takes them. The
    // command shares this memory until its exec, while this process waits,
    // as posix_spawn's child does: copying it again would cost more than
    // the rest of the start.
    const pid_t command = ::clone(ExecOnItsStack, g_execStack + sizeof g_execStack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                                  const_cast<BoxedStart*>(&s));
    if (command < 0) Fail(s.reportFd, 1, errno);
    g_boxedCommand = command;
    ::close(s.reportFd);
    PassSignalsOn();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) ::_exit(127);
        if (ended != command) continue;
        if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
        ::_exit(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
    }
}

// The command in its own process, sharing the caller's memory until it
// execs (the caller waits), in the held view.
PORTIVO_OWN_STACK int EnterAndExec(void* start) {
    const BoxedStart& s = *static_cast<const BoxedStart*>(start);
    DieWithCaller(s.parentPidFd);
    // No controlling terminal: nothing the command does reaches the user's.
    ::setsid();
    if (int err = EnterView(s)) Fail(s.reportFd, 1, err);
    Exec(s);
}

// The command in the held PID namespace as this process's own child: no
// process stands between the two, so neither the start nor the end waits
// for one more to be scheduled.
pid_t StartInHeldView(const BoxedStart& s) {
    static const int ownPidNs = ::open("/proc/self/ns/pid", O_RDONLY | O_CLOEXEC);
    if (ownPidNs < 0) return -1;
    if (::setns(s.pidNsFd, CLONE_NEWPID) != 0) return -1;
    // Signals wait until the command has put back the defaults.
    sigset_t all, before;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before);
    const pid_t command = ::clone(EnterAndExec, g_execStack + sizeof g_execStack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                                  const_cast<BoxedStart*>(&s));
    int err = command < 0 ? errno : 0;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    // Whatever happened, this process's next children are of its own namespace again.
    if (::setns(ownPidNs, CLONE_NEWPID) != 0 && err == 0) err = errno;
    if (err != 0) {
        if (command > 0) {
            ::kill(command, SIGKILL);
            while (::waitpid(command, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        errno = err;
        return -1;
    }
    return command;
}

// A normal user's command: a first process joins the held namespaces (a
// PID namespace only takes processes made in it, and only one of its user
// namespace may join it) and makes the command as the caller's own child.
// Both share the caller's memory, each until its child has started.
volatile pid_t g_joined = 0;
alignas(64) char g_joinStack[64 * 1024];

PORTIVO_OWN_STACK int StartJoined(void* start) {
    const BoxedStart& s = *static_cast<const BoxedStart*>(start);
    DieWithCaller(s.parentPidFd);
    ::setsid();
    Exec(s);
}

PORTIVO_OWN_STACK int JoinAndStart(void* start) {
    const BoxedStart& s = *static_cast<const BoxedStart*>(start);
    for (const auto& [fd, type] : {std::pair {s.userNsFd, CLONE_NEWUSER}, {s.viewFd, CLONE_NEWNS}, {s.pidNsFd, CLONE_NEWPID}})
        if (::setns(fd, type) != 0) Fail(s.reportFd, 1, errno);
    if (!s.currentDir.empty() && ::chdir(s.currentDir.c_str()) != 0) Fail(s.reportFd, 1, errno);
    const pid_t command = ::clone(StartJoined, g_execStack + sizeof g_execStack, CLONE_VM | CLONE_VFORK | CLONE_PARENT | SIGCHLD,
                                  start);
    if (command < 0) Fail(s.reportFd, 1, errno);
    g_joined = command;
    ::_exit(0);
}

// The command's pid; or where the first process failed, its pid, unreaped,
// for the caller to read why and reap it as it would the command.
pid_t StartInHeldUserView(const BoxedStart& s) {
    g_joined = 0;
    sigset_t all, before;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before);
    const pid_t joiner = ::clone(JoinAndStart, g_joinStack + sizeof g_joinStack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                                 const_cast<BoxedStart*>(&s));
    const int err = joiner < 0 ? errno : 0;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (joiner < 0) {
        errno = err;
        return -1;
    }
    const pid_t command = g_joined;
    if (command <= 0) return joiner;
    while (::waitpid(joiner, nullptr, 0) < 0 && errno == EINTR) {
    }
    return command;
}

unsigned long NamespaceFlags(bool asRoot) { return CLONE_NEWNS | CLONE_NEWPID | (asRoot ? 0 : CLONE_NEWUSER); }

bool NamespacesFailForTests() { return SandboxLayerOffForTests("namespaces"); }

void IdMaps(BoxedStart& start) {
    start.uidMap.clear();
    start.gidMap.clear();
    if (::geteuid() == 0) return;
    start.uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    start.gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
}

constexpr std::size_t kHolderStack = 256 * 1024;

// The view the commands enter, and the process that holds it: that process
// ends the view when its pipe from this one closes, after every command has
// ended, so that neither the last command nor this process's own end waits
// for the kernel to take the view down.
struct HeldView {
    std::vector<std::string> writable;
    std::vector<std::pair<dev_t, ino_t>> ids;  // of the writable directories, as the view has them
    pid_t holder = -1;
    pid_t maker = -1;    // the process whose child the holder is
    std::string holderChildren;  // its children's list in /proc
    int nsFd = -1;     // the view's mount namespace
    int pidNsFd = -1;  // the holder's PID namespace
    int userNsFd = -1;  // a normal user's: the holder's user namespace
    int keepFd = -1;   // the holder's pipe
    void* stack = nullptr;  // the holder's, in this process's memory
};
HeldView g_view;

bool Identify(const std::vector<std::string>& dirs, std::vector<std::pair<dev_t, ino_t>>& ids) {
    ids.clear();
    for (const std::string& dir : dirs) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) return false;
        ids.emplace_back(st.st_dev, st.st_ino);
    }
    return true;
}

void DropView() {
    if (g_view.holder < 0) return;
    ::close(g_view.nsFd);
    ::close(g_view.pidNsFd);
    if (g_view.userNsFd >= 0) ::close(g_view.userNsFd);
    ::close(g_view.keepFd);
    // It ends at once; a process copied from this one after it was made
    // cannot reap it, and need not.
    pid_t ended;
    while ((ended = ::waitpid(g_view.holder, nullptr, 0)) < 0 && errno == EINTR) {
    }
    // Its stack is free once it has ended, or in a copy of this process
    // that never held it.
    if (ended == g_view.holder || errno == ECHILD) ::munmap(g_view.stack, kHolderStack);
    g_view = HeldView {};
}

// Whether this process's child pid has not ended.
bool Alive(pid_t pid) {
    siginfo_t info {};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Whether a process is left in the held PID namespace besides its holder,
// once the command has been reaped: all that it left are then the holder's
// children. In doubt, yes.
bool LeftSomething() {
    const int fd = ::open(g_view.holderChildren.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    ::close(fd);
    return n != 0;
}

// Closes every descriptor of this process but a and b.
void CloseAllBut(int a, int b) {
    const unsigned lo = static_cast<unsigned>(std::min(a, b)), hi = static_cast<unsigned>(std::max(a, b));
    if (lo > 0) ::syscall(SYS_close_range, 0U, lo - 1, 0U);
    if (hi > lo + 1) ::syscall(SYS_close_range, lo + 1, hi - 1, 0U);
    ::syscall(SYS_close_range, hi + 1, ~0U, 0U);
}

struct HolderStart {
    const BoxedStart* view;
    int keep, ready;
};

// The holder shares the caller's memory (a copy would make every page the
// caller writes later a copy too) on a stack of its own, with every signal
// blocked, and makes only system calls. It keeps none of the caller's
// descriptors, which would keep the caller's pipes open after it ended.
// It is the first process of the PID namespace the commands enter: what a
// command leaves becomes its child, reaped by the kernel, and ends when it
// ends; the signals its caller sends it go on to everything in the box.
PORTIVO_OWN_STACK int HoldView(void* arg) {
    const HolderStart& h = *static_cast<const HolderStart*>(arg);
    const int keep = h.keep, ready = h.ready;
    CloseAllBut(keep, ready);
    int err = MakeView(*h.view);
    int passed = -1;
    if (err == 0) {
        // Away from the job's group, whose signals the job takes itself.
        ::setsid();
        struct sigaction reap {};
        reap.sa_handler = SIG_IGN;
        ::sigaction(SIGCHLD, &reap, nullptr);
        sigset_t pass;
        sigemptyset(&pass);
        for (int sig : kPassedOn) sigaddset(&pass, sig);
        passed = ::signalfd(-1, &pass, SFD_CLOEXEC);
        if (passed < 0) err = errno;
    }
    // The caller waits for this before it goes on with its memory.
    (void)!::write(ready, &err, sizeof err);
    ::close(ready);
    if (err != 0) ::_exit(1);
    pollfd wait[2] = {{keep, POLLIN, 0}, {passed, POLLIN, 0}};
    for (;;) {
        if (::poll(wait, 2, -1) < 0) continue;
        char c;
        if (wait[0].revents && ::read(keep, &c, 1) <= 0) ::_exit(0);
        signalfd_siginfo got {};
        // From outside the namespace only: a command may signal its own processes itself.
        if ((wait[1].revents & POLLIN) && ::read(passed, &got, sizeof got) == static_cast<ssize_t>(sizeof got) &&
            got.ssi_pid == 0)
            ::kill(-1, static_cast<int>(got.ssi_signo));
    }
}

// 0 once g_view is a view for s.writable, else the errno value.
int MakeHeldView(const BoxedStart& s) {
    DropView();
    HeldView view;
    view.writable = s.writable;
    if (!Identify(view.writable, view.ids)) return errno;
    int keep[2], ready[2];
    if (::pipe2(keep, O_CLOEXEC) != 0) return errno;
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(keep[0]);
        ::close(keep[1]);
        return err;
    }
    BoxedStart made;
    made.writable = s.writable;
    made.uidMap = s.uidMap;
    made.gidMap = s.gidMap;
    HolderStart start {&made, keep[0], ready[1]};
    void* stack = ::mmap(nullptr, kHolderStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    long pid = -1;
    int err = ENOMEM;
    if (stack != MAP_FAILED) {
        sigset_t all, before;
        sigfillset(&all);
        ::sigprocmask(SIG_SETMASK, &all, &before);
        pid = ::clone(HoldView, static_cast<char*>(stack) + kHolderStack,
                      static_cast<int>(CLONE_VM | NamespaceFlags(s.uidMap.empty()) | SIGCHLD), &start);
        err = pid < 0 ? errno : 0;
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    ::close(keep[0]);
    ::close(ready[1]);
    if (pid > 0) {
        int childErr = 0;
        ssize_t got;
        while ((got = ::read(ready[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
        }
        err = got == static_cast<ssize_t>(sizeof childErr) ? childErr : ECHILD;
        const std::string proc = "/proc/" + std::to_string(pid);
        if (err == 0) {
            view.nsFd = ::open((proc + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
            if (view.nsFd < 0) err = errno;
        }
        if (err == 0) {
            view.pidNsFd = ::open((proc + "/ns/pid").c_str(), O_RDONLY | O_CLOEXEC);
            if (view.pidNsFd < 0) err = errno;
        }
        if (err == 0 && !s.uidMap.empty()) {
            view.userNsFd = ::open((proc + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC);
            if (view.userNsFd < 0) err = errno;
        }
        view.holderChildren = proc + "/task/" + std::to_string(pid) + "/children";
    }
    ::close(ready[0]);
    if (err != 0) {
        for (int fd : {view.nsFd, view.pidNsFd, view.userNsFd, keep[1]})
            if (fd >= 0) ::close(fd);
        if (pid > 0)
            while (::waitpid(static_cast<pid_t>(pid), nullptr, 0) < 0 && errno == EINTR) {
            }
        if (stack != MAP_FAILED) ::munmap(stack, kHolderStack);
        return err;
    }
    view.holder = static_cast<pid_t>(pid);
    view.maker = ::getpid();
    view.keepFd = keep[1];
    view.stack = stack;
    g_view = std::move(view);
    return 0;
}

}  // namespace

void PrepareNamespaces(BoxedStart& start) {
    IdMaps(start);
    start.viewFd = -1;
    start.pidNsFd = -1;
    start.userNsFd = -1;
    std::vector<std::pair<dev_t, ino_t>> ids;
    const bool same = g_view.holder > 0 && g_view.maker == ::getpid() && Alive(g_view.holder) &&
                      g_view.writable == start.writable && Identify(start.writable, ids) && ids == g_view.ids;
    // Where none can be held, the command makes its own and says why it cannot.
    if (same || MakeHeldView(start) == 0) {
        start.viewFd = g_view.nsFd;
        start.pidNsFd = g_view.pidNsFd;
        start.userNsFd = g_view.userNsFd;
    }
}

bool HoldsTheView(pid_t pid) { return pid > 0 && pid == g_view.holder; }

pid_t StartBoxed(const BoxedStart& s, pid_t& boxInit) {
    boxInit = -1;
    if (s.namespaces && NamespacesFailForTests()) {
        errno = EPERM;
        return -1;
    }
    if (s.namespaces && s.viewFd >= 0) {
        const pid_t command = s.userNsFd >= 0 ? StartInHeldUserView(s) : StartInHeldView(s);
        if (command > 0) boxInit = g_view.holder;
        return command;
    }
    const long pid = s.namespaces ? CloneInto(NamespaceFlags(s.uidMap.empty())) : ::fork();
    if (pid != 0) return static_cast<pid_t>(pid);
    DieWithCaller(s.parentPidFd);
    // No controlling terminal: nothing the command does reaches the user's.
    ::setsid();
    if (!s.namespaces) Exec(s);
    if (int err = MakeView(s)) Fail(s.reportFd, 1, err);
    BeInit(s);
}

void EndBox(pid_t boxInit) {
    if (boxInit <= 0 || boxInit != g_view.holder || !LeftSomething()) return;
    // The kernel ends everything in the namespace with its first process,
    // and the holder is reaped only after that.
    ::kill(boxInit, SIGKILL);
    DropView();
}

int ProbeNamespaces() {
    if (NamespacesFailForTests()) return EPERM;
    BoxedStart s;
    IdMaps(s);
    // A directory as the jobs' are: one in the current one.
    char here[4096];
    s.writable = {::getcwd(here, sizeof here) ? here : "/"};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    const long pid = CloneInto(NamespaceFlags(s.uidMap.empty()));
    if (pid == 0) {
        ::close(report[0]);
        const int err = MakeView(s);
        if (err != 0) (void)!::write(report[1], &err, sizeof err);
        ::_exit(err == 0 ? 0 : 1);
    }
    const int cloneErr = pid < 0 ? errno : 0;
    ::close(report[1]);
    int err = cloneErr;
    if (pid > 0) {
        int childErr = 0;
        ssize_t got;
        while ((got = ::read(report[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
        }
        int status = 0;
        while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
        }
        if (got == static_cast<ssize_t>(sizeof childErr)) err = childErr;
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) err = ECHILD;
    }
    ::close(report[0]);
    return err;
}

}  // namespace portivo
