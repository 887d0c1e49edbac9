#pragma once
// The system calls a confined command may not make, as a seccomp filter
// built with libseccomp: no socket of any family (a local daemon's socket
// is a way out of any file confinement), no typing into a terminal
// (TIOCSTI, TIOCLINUX), no mount or namespace changes, no kernel modules.
// Everything else is allowed; the refused calls fail with EPERM.
#include <linux/filter.h>
#include <vector>

namespace portivo {

class SeccompFilter {
public:
    // Builds the program; 0 or the errno value with which libseccomp
    // failed. In the parent, before the fork: libseccomp allocates.
    [[nodiscard]] int Build();
    bool Built() const { return !program_.empty(); }

    // In the child, once no new privileges are set: only system calls.
    // 0 or the errno value.
    int ApplyInChild() const;

private:
    std::vector<sock_filter> program_;
};

// The filter every confined process of this program gets, built on its
// first use; nullptr with err set where it cannot be (or the tests take the
// layer away). In the parent, before the fork.
const SeccompFilter* TheSeccompFilter(int& err);

}  // namespace portivo
