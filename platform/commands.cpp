#include "platform/commands.h"

#include "platform/failure.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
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

// The processes whose parent this program is.
std::vector<pid_t> Children() {
    std::vector<pid_t> pids;
    std::ifstream in("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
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

std::string QuoteName(const std::string& name) {
    std::string word = (!name.empty() && !StartsLikeAName(name)) ? "./" + name : name;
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

int RunCommand(const std::string& line, const CommandOptions& options, int& exitStatus) {
    std::string program = ProgramFor(line);
    std::vector<std::string> args = {program};
    if (!line.empty()) args = {program, "-c", line};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, kOrphanSignal);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    IgnoreInterrupts ignore(options.ignoreInterrupts);
    if (options.endLeftovers) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, options.errorFd, STDERR_FILENO);
    pid_t pid = 0;
    int err = 0;
    {
        // The command is known to AbandonCommand from its first instant.
        BlockOrphanSignal block;
        posix_spawnattr_setsigmask(&attr, &block.old);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
        if (err == 0) g_command = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                err = errno;
                break;
            }
        }
        exitStatus = ExitStatus(status);
        g_command = -1;  // reaped: only its leftovers remain
    }
    if (options.endLeftovers) {
        EndLeftovers();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    BlockOrphanSignal block;
    g_command = 0;
    if (g_abandoned) ::_exit(128 + SIGKILL);
    return err;
}

bool AbandonCommand() {
    const pid_t pid = g_command;
    if (pid == 0) return false;
    g_abandoned = 1;
    if (pid > 0) ::kill(pid, SIGKILL);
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
