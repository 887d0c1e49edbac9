#pragma once
// The process side of the commands' box: a command started detached (no
// terminal, a session of its own, standard input /dev/null, its output into
// the caller's pipes), and where the kernel allows, in namespaces of its own:
// a mount namespace in which the whole system is read-only but for the
// directories it may write, and a PID namespace whose first process is a
// small init of ours, so that when the command ends, or its job dies by any
// signal, the kernel ends every process it made. A normal user gets the
// namespaces through an unprivileged user namespace that maps only the
// user's own ids; root needs none (tar must still give files their owners).
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace portivo {

class SandboxRules;
class SeccompFilter;

// What a child reports through its report pipe when it cannot exec.
struct ChildError {
    int confining;  // 1: setting up the box failed, 0: the exec or its set-up
    int err;
};

// Everything the child needs, made before the fork: between the fork and
// the exec only system calls are made.
struct BoxedStart {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int nullFd = -1;                 // /dev/null, for standard input
    int outFd = -1, errFd = -1;      // the write ends of the output pipes
    int reportFd = -1;               // close-on-exec; a ChildError goes there
    sigset_t mask {};                // the signal mask the command starts with
    rlim_t memoryBytes = 0;          // RLIMIT_AS; 0: none
    bool namespaces = false;         // in namespaces of its own
    bool dropCapabilities = false;   // root keeps only those for owners and modes
    const SandboxRules* landlock = nullptr;
    const SeccompFilter* seccomp = nullptr;
    std::vector<std::string> writable;  // with namespaces: the directories left writable
    std::string currentDir;             // entered again inside the new view
    std::string uidMap, gidMap;         // for a user namespace; empty as root
    int parentPidFd = -1;               // the caller, to see it gone before the child could ask
    int viewFd = -1;                    // with namespaces: a held view to enter, else one is made
    int pidNsFd = -1;                   // with viewFd: the PID namespace held with it
    int userNsFd = -1;                  // and for a normal user, the user namespace
};

// Prepares the parts of start that depend on the user (the id maps) and
// the view of the system for start.writable with a PID namespace (for a
// normal user, with the user namespace both belong to): made once and held
// by a small process of this one, the namespace's first process, for as
// long as this process lives or until another one is asked for, so that
// each command only enters them. Making a mount namespace and ending it,
// and one more process for each command, cost the kernel more than the
// rest of a small command's start together.
void PrepareNamespaces(BoxedStart& start);

// Whether pid is the process that holds the view: it is no command's.
bool HoldsTheView(pid_t pid);

// Starts the command; its pid (in the caller's PID namespace), or -1 with
// errno set. In a held view the command is the caller's own child and
// boxInit the first process of the held PID namespace, which hands on to
// everything in it the signals the caller sends it; once the caller has
// reaped the command, EndBox ends whatever the command left, and with it
// the held view, before any other command starts. Else boxInit is -1 and
// the pid is the first process of a namespace of the command's own, which
// ends with the command and gives its status.
pid_t StartBoxed(const BoxedStart& start, pid_t& boxInit);
void EndBox(pid_t boxInit);

// 0 when a child can be put into the box's namespaces and given its
// read-only view here, else the errno value of the step that failed.
[[nodiscard]] int ProbeNamespaces();

}  // namespace portivo
