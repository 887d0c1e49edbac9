#pragma once
// The processes layer, platform/proc/: command lines, their confinement,
// interrupts, job processes and the job pool, the run lock. How its
// failures travel:
//  - a call returns 0 or an errno value and is [[nodiscard]]; a caller that
//    may ignore one says why beside the call;
//  - what leaves the program no way on (no pipe, no process, a job
//    directory that cannot be made) throws Failure; a Failure raised in a
//    job comes back as the text JobPool::Run returns, for the caller to
//    throw once the pool has cleaned up.
//
// This header: running command lines through the command interpreter, and
// quoting the file names the program puts into them.
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/proc/sandbox.h"

namespace portivo {

class InterruptGuard;

// The interpreter for command lines: $COMSPEC when set, else /bin/sh.
std::string CommandInterpreter();

// A name as one shell word that no shell reads as an option, a glob, a
// substitution or a separator, and no archiver as an option or a list file
// ("-x", "@list", "!list"): such a name gets "./" in front.
std::string QuoteName(const std::string& name);

// The same name as an argument of its own, never read by a shell: only the
// "./" of QuoteName.
std::string NameAsArgument(const std::string& name);

// How a command runs besides its line. The defaults are those of system(3).
struct CommandOptions {
    // SIGINT and SIGQUIT ignored while the child runs. Off, the caller's own
    // handlers see the user's Ctrl+C as the child does.
    bool ignoreInterrupts = true;
    // Once the command has ended, end whatever it left running (SIGTERM,
    // then SIGKILL after a short grace): the program becomes the subreaper
    // of the command's descendants for as long as it runs. This takes every
    // child of the program for the command's own, so only one such command
    // may run at a time.
    bool endLeftovers = false;
    // The command's standard error goes to this descriptor instead, or
    // stays the program's when -1.
    int errorFd = -1;
    // Confined by Landlock: it may write only below these directories (see
    // platform/proc/sandbox.h).
    bool confine = false;
    std::vector<std::string> writable;
    // Seconds after which the command's process group is ended (SIGTERM,
    // then SIGKILL); 0 for no limit. With a limit the command leads a
    // process group of its own, in the terminal's foreground where this
    // program was.
    int timeLimit = 0;
    // The address space of the command, in MiB; 0 for no limit.
    std::uint64_t memoryLimit = 0;
    // Detached, the command gets no terminal: standard input is /dev/null,
    // standard output and error go through pipes whose lines this program
    // writes, control characters shown, to outputFd (else its standard
    // output) and errorFd (else its standard error), and it leads a session
    // of its own. TMPDIR is a private directory made in the first writable
    // directory and removed when the command has ended. Confined, it gets
    // the layers of the box that layers names (platform/sandbox.h).
    bool detach = false;
    int outputFd = -1;
    unsigned layers = kEveryLayer;
    // Detached: once a signal is pending here, the command is ended
    // (SIGTERM to its group, SIGKILL 2 s later).
    const InterruptGuard* interrupts = nullptr;
    // Arguments after the line, which it reads as "$@": each reaches the
    // command as data, whatever bytes it holds, and together they may take
    // the system's whole argument space rather than the 128 KiB of one
    // argument. The stack limit of the command is raised as far as they need
    // (the kernel gives arguments a quarter of it, 6 MiB at most).
    std::vector<std::string> words;
};

struct CommandEnd {
    int exitStatus = 0;     // 128 + signal for a child killed by a signal
    bool timedOut = false;  // ended by the time limit
    bool unconfined = false;  // could not be confined: nothing ran
    int confineError = 0;   // then the errno value of the step that failed
    bool interrupted = false;  // ended because a signal was pending
};

// Runs "interpreter -c line interpreter words..." in the current directory
// and waits for it; an empty line starts an interactive shell ($SHELL, else
// the interpreter). Returns 0 with the exit status in exitStatus (128 +
// signal for a child killed by a signal), or the errno value with which the
// command could not start (E2BIG for a line or words the system refuses).
[[nodiscard]] int RunCommand(const std::string& line, const CommandOptions& options, int& exitStatus);
// The same with how the command ended. A command that was to be confined
// and could not be does not run: 0 is returned with end.unconfined set.
[[nodiscard]] int RunCommand(const std::string& line, const CommandOptions& options, CommandEnd& end);

// For a signal handler in a process whose caller is gone: ends the command
// RunCommand waits for, if any, at once (SIGKILL, with the group it leads
// under a time limit), and makes RunCommand end this process (_exit) once
// it has ended what that command left running.
// False when no command runs: the caller ends the process itself.
// Async-signal-safe; the handler's signal is blocked while RunCommand
// starts and leaves a command.
bool AbandonCommand();

// The signal that tells a job its run is gone.
inline constexpr int kOrphanSignal = SIGUSR2;

// RunCommand with the defaults; a command that cannot start throws Failure.
int RunCommandLine(const std::string& line);

// The first executable file named name in the directories of searchPath
// (":"-separated as in PATH, an empty entry meaning "."), or "".
std::string FindOnPath(const std::string& name, const std::string& searchPath);

// The longest command line the system takes as the interpreter's one
// argument.
std::size_t CommandLineLimit();

// The most the system takes for a command's arguments and environment
// together, with the stack limit raised as far as the hard limit and the
// kernel allow.
std::size_t ArgumentSpaceLimit();

// Whether RunCommand can start line with these words after it: each
// within one argument's limit, together within ArgumentSpaceLimit, with the
// slack that RunCommand's own count keeps.
bool FitsArgumentSpace(const std::string& line, const std::vector<std::string>& words);

}  // namespace portivo
