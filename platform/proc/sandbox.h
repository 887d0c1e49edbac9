#pragma once
// Confining the outside commands with the kernel's Landlock: a confined
// command reads everywhere, writes, makes and removes only below the
// directories it is given (and on the terminal and null devices), and
// makes no device node anywhere.
#include <string>
#include <vector>

namespace portivo {

// Set to any value, this variable makes the kernel's ruleset call fail as
// on a kernel without Landlock. It exists for the tests alone.
inline constexpr const char* kFailLandlockForTests = "PORTIVO_TEST_LANDLOCK_FAILS";

struct SandboxSupport {
    int abi = 0;         // the kernel's Landlock ABI version, 0 without one
    std::string reason;  // why there is none
};

// What this kernel offers, asked once per call.
[[nodiscard]] SandboxSupport ProbeSandbox();

// One sentence for --help: whether commands can be confined here.
std::string SandboxSummary();

// The temporary directory a confined command may write to: $TMPDIR when it
// is an absolute path, else /tmp.
std::string TemporaryDirectory();

// A ruleset ready for the child: made and filled before the fork, so that
// the child has only to apply it.
class SandboxRules {
public:
    SandboxRules() = default;
    ~SandboxRules();
    SandboxRules(const SandboxRules&) = delete;
    SandboxRules& operator=(const SandboxRules&) = delete;

    // Builds the ruleset for writing below writable; 0 or the errno value
    // of the call that failed. Directories that do not exist are left out.
    [[nodiscard]] int Build(const std::vector<std::string>& writable);

    // In the child, before exec: no new privileges, then the ruleset.
    // Only system calls, as a child of a threaded program may make. 0 or
    // the errno value.
    [[nodiscard]] int ApplyInChild() const;

private:
    int fd_ = -1;
};

}  // namespace portivo
