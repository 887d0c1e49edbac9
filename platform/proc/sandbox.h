#pragma once
// Confining the outside commands. Landlock, the kernel's own confinement: a
// confined command reads everywhere, writes, makes and removes only below
// the directories it is given (and on the null devices), makes no device
// node anywhere, and from ABI 6 signals and reaches abstract sockets only
// within its own domain. Besides Landlock the box has a seccomp filter
// (platform/seccomp_filter.h) and namespaces (platform/command_box.h); this
// file says which of them this machine has.
#include <string>
#include <vector>

namespace portivo {

// Set to any value, this variable makes the kernel's ruleset call fail as
// on a kernel without Landlock. It exists for the tests alone.
inline constexpr const char* kFailLandlockForTests = "PORTIVO_TEST_LANDLOCK_FAILS";
// A comma-separated list of layers that are to fail as on a machine without
// them: landlock, scopes (Landlock below ABI 6), seccomp, namespaces. For the
// tests alone.
inline constexpr const char* kLayersOffForTests = "PORTIVO_TEST_WITHOUT";
bool SandboxLayerOffForTests(const char* layer);

// The layers of the commands' box, as bits.
enum SandboxLayer : unsigned {
    kLandlockLayer = 1U << 0,   // writes only below the job's directories
    kScopesLayer = 1U << 1,     // Landlock ABI 6: no signal, no abstract socket outside
    kSeccompLayer = 1U << 2,    // no sockets, no terminal input, no mounts
    kNamespaceLayer = 1U << 3,  // a read-only system, a PID namespace of its own
};
inline constexpr unsigned kEveryLayer = kLandlockLayer | kScopesLayer | kSeccompLayer | kNamespaceLayer;

struct SandboxSupport {
    int abi = 0;         // the kernel's Landlock ABI version, 0 without one
    std::string reason;  // why there is none
    unsigned layers = 0;  // those this machine has
    std::vector<std::string> missing;  // why each other one is missing, in layer order
};

// What this machine offers, asked once per call (the namespaces by a child
// that tries them).
[[nodiscard]] SandboxSupport ProbeSandbox();

// One sentence for --help: with what commands can be confined here.
std::string SandboxSummary();

// The log's first line for a run whose commands get the layers of support,
// or "" when they get every one.
std::string SandboxFirstLine(const SandboxSupport& support);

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
    // With scopes, signals and abstract sockets stay within the command
    // (EOPNOTSUPP below ABI 6).
    [[nodiscard]] int Build(const std::vector<std::string>& writable, bool scopes = false);

    // In the child, before exec: no new privileges, then the ruleset.
    // Only system calls, as a child of a threaded program may make. 0 or
    // the errno value.
    [[nodiscard]] int ApplyInChild() const;

private:
    int fd_ = -1;
};

}  // namespace portivo
