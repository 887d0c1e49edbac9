#include "platform/commands.h"

#include "platform/failure.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace portivo {

std::string CommandInterpreter() {
    const char* comspec = std::getenv("COMSPEC");
    return (comspec && *comspec) ? comspec : "/bin/sh";
}

std::string QuoteName(const std::string& name) {
    std::string word = (!name.empty() && name[0] == '-') ? "./" + name : name;
    bool plain = !word.empty();
    for (unsigned char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::strchr("._-+/:@%,=", c)))
            plain = false;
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

namespace {
// Ignores SIGINT and SIGQUIT for its lifetime, as system(3) does.
struct IgnoreInterrupts {
    struct sigaction oldInt {}, oldQuit {};
    IgnoreInterrupts() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGINT, &ign, &oldInt);
        sigaction(SIGQUIT, &ign, &oldQuit);
    }
    ~IgnoreInterrupts() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
    }
};
}  // namespace

int RunCommandLine(const std::string& line) {
    std::string program = CommandInterpreter();
    std::vector<std::string> args;
    if (line.empty()) {
        const char* shell = std::getenv("SHELL");
        if (shell && *shell) program = shell;
        args = {program};
    } else {
        args = {program, "-c", line};
    }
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
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    IgnoreInterrupts ignore;
    pid_t pid = 0;
    int err = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        throw Failure("cannot run " + program + ": " + std::strerror(err));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw Failure(std::string("waiting for ") + program + ": " + std::strerror(errno));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace portivo
