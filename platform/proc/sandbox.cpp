/*
 * Finds out which layers of confinement the machine offers, and builds the Landlock ruleset that
 * limits where a command writes. ProbeSandbox tries the layers in turn and fills a SandboxSupport,
 * from which the summary and the log line are worded. SandboxRules works in two steps around a
 * fork: Build creates and fills the ruleset beforehand, and ApplyInChild then puts the child under
 * it. The probe and Build learn the ABI through the same helpers, so Landlock or its scopes
 * switched off by an environment variable are off for both.
 */
#include "platform/proc/sandbox.h"

#include "platform/proc/command_box.h"
#include "platform/proc/seccomp_filter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace portivo {

namespace {

// The kernel's interface, as its uapi header defines it; Debian's copy of
// the header stops at the second version.
struct RulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;  // ABI 4
    std::uint64_t scoped;            // ABI 6
};
// Packed to match the kernel's layout: 12 bytes, where the compiler would otherwise pad to 16.
struct PathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
} __attribute__((packed));

// With this flag, a null attr and size 0, the call returns the ABI version instead of a ruleset
// descriptor.
constexpr unsigned kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kMakeChar = 1ULL << 6;
constexpr std::uint64_t kMakeBlock = 1ULL << 11;
constexpr std::uint64_t kRefer = 1ULL << 13;      // ABI 2
constexpr std::uint64_t kTruncate = 1ULL << 14;   // ABI 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;   // ABI 5
constexpr std::uint64_t kAbiOneRights = (1ULL << 13) - 1;
constexpr std::uint64_t kBindTcp = 1ULL << 0;     // ABI 4
constexpr std::uint64_t kConnectTcp = 1ULL << 1;  // ABI 4
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;              // ABI 6

// The size of the ruleset's attributes that a kernel of this ABI reads.
std::size_t AttrSize(int abi) {
    // ABI 3 gives 8 bytes, ABI 4 and 5 give 16, ABI 6 gives 24.
    return abi >= 6 ? sizeof(RulesetAttr) : abi >= 4 ? 2 * sizeof(std::uint64_t) : sizeof(std::uint64_t);
}

// Rights are added by version because a kernel refuses a ruleset that names bits it does not know.
// ABI 1 gives bits 0 to 12, ABI 3 bits 0 to 14, ABI 5 and later bits 0 to 15.
std::uint64_t RightsOf(int abi) {
    std::uint64_t rights = kAbiOneRights;
    if (abi >= 2) rights |= kRefer;
    if (abi >= 3) rights |= kTruncate;
    if (abi >= 5) rights |= kIoctlDev;
    return rights;
}

bool FailedForTests() {
    return std::getenv(kFailLandlockForTests) != nullptr || SandboxLayerOffForTests("landlock");
}

// The ABI in use: the kernel's, below 6 where the tests take the scopes away.
long UsableAbi(long abi) { return abi >= 6 && SandboxLayerOffForTests("scopes") ? 5 : abi; }

// Fails the way the system call does, with -1 and errno set, so callers need no separate path for
// the tests.
long CreateRuleset(const RulesetAttr* attr, std::size_t size, unsigned flags) {
    if (FailedForTests()) {
        errno = ENOSYS;
        return -1;
    }
    return ::syscall(SYS_landlock_create_ruleset, attr, size, flags);
}

int AddRule(int ruleset, const std::string& path, std::uint64_t rights) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    // A path that does not exist needs no rule and counts as success; other errors end the build.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    // The descriptor only names the place for the call: the ruleset keeps its own reference, so it
    // can be closed right after.
    PathBeneathAttr rule {rights, fd};
    long rc = ::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0);
    int err = rc == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

}  // namespace

bool SandboxLayerOffForTests(const char* layer) {
    const char* off = std::getenv(kLayersOffForTests);
    if (!off) return false;
    const std::string list = std::string(",") + off + ",";
    // Commas around both the list and the name make whole names match only: "scopes" is found in
    // "seccomp,scopes", but "scope" is not.
    return list.find(std::string(",") + layer + ",") != std::string::npos;
}

SandboxSupport ProbeSandbox() {
    SandboxSupport s;
    long abi = UsableAbi(CreateRuleset(nullptr, 0, kCreateRulesetVersion));
    if (abi > 0) {
        s.abi = static_cast<int>(abi);
        s.layers |= kLandlockLayer;
        if (abi >= 6) s.layers |= kScopesLayer;
        else s.missing.push_back("Landlock ABI " + std::to_string(abi) + " has no scopes for signals and abstract sockets");
    } else {
        // Still the errno of the ruleset call, since UsableAbi hands a negative result on without
        // calling anything.
        const int err = errno;
        s.reason = err == ENOSYS       ? "this kernel has no Landlock"
                   : err == EOPNOTSUPP ? "Landlock is turned off in this kernel"
                                       : std::string("Landlock cannot be used: ") + std::strerror(err);
        s.missing.push_back(s.reason);
    }
    SeccompFilter filter;
    int err = SandboxLayerOffForTests("seccomp") ? ENOSYS : filter.Build();
    // A kernel without seccomp filters refuses to say what mode this process is in.
    if (err == 0 && ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0) err = errno;
    if (err == 0) s.layers |= kSeccompLayer;
    else s.missing.push_back(std::string("no seccomp filter: ") + std::strerror(err));
    // Reuses err, whose seccomp result has been recorded by now.
    err = ProbeNamespaces();
    if (err == 0) s.layers |= kNamespaceLayer;
    else s.missing.push_back(std::string(::geteuid() == 0 ? "no namespaces: " : "no user namespaces: ") +
                             std::strerror(err));
    return s;
}

namespace {

// What each layer keeps a command from, for --help.
std::vector<std::string> LayerNames(const SandboxSupport& s) {
    std::vector<std::string> names;
    if (s.layers & kLandlockLayer) names.push_back("Landlock ABI " + std::to_string(s.abi) + " (writes)");
    if (s.layers & kScopesLayer) names.push_back("its scopes (signals, abstract sockets)");
    if (s.layers & kSeccompLayer) names.push_back("a seccomp filter (sockets, terminal input, mounts)");
    if (s.layers & kNamespaceLayer) names.push_back("namespaces (a read-only system, its own processes)");
    return names;
}

std::string JoinWith(const std::vector<std::string>& parts, const std::string& between) {
    std::string all;
    for (const std::string& p : parts) all += (all.empty() ? "" : between) + p;
    return all;
}

}  // namespace

std::string SandboxSummary() {
    const SandboxSupport s = ProbeSandbox();
    if (s.layers == 0) return "This machine cannot confine them: " + JoinWith(s.missing, "; ") + ".";
    std::string text = "This machine confines them with " + JoinWith(LayerNames(s), ", ");
    if (!s.missing.empty()) text += "; it lacks: " + JoinWith(s.missing, "; ");
    return text + ".";
}

std::string SandboxFirstLine(const SandboxSupport& support) {
    // The missing list decides whether there is a line at all; layers only picks the wording.
    if (support.missing.empty()) return "";
    return std::string("portivo: the commands run ") + (support.layers == 0 ? "unconfined: " : "partly confined: ") +
           JoinWith(support.missing, "; ");
}

std::string TemporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR all fall back to /tmp.
    return (tmp && tmp[0] == '/') ? tmp : "/tmp";
}

SandboxRules::~SandboxRules() {
    if (fd_ >= 0) ::close(fd_);
}

int SandboxRules::Build(const std::vector<std::string>& writable, bool scopes) {
    long abi = UsableAbi(CreateRuleset(nullptr, 0, kCreateRulesetVersion));
    if (abi <= 0) return errno;
    // Refused before anything is created, so a caller can build again without scopes.
    if (scopes && abi < 6) return EOPNOTSUPP;
    const std::uint64_t handled = RightsOf(static_cast<int>(abi));
    // TCP is refused with no rule that allows it; the seccomp filter
    // refuses every socket besides.
    RulesetAttr attr {handled, abi >= 4 ? kBindTcp | kConnectTcp : 0,
                      scopes ? kScopeAbstractUnixSocket | kScopeSignal : 0};
    long fd = CreateRuleset(&attr, AttrSize(static_cast<int>(abi)), 0);
    if (fd < 0) return errno;
    // An earlier ruleset is dropped only once the new one exists. From here on fd_ is set even if
    // a rule below fails, so callers must go by the return value.
    if (fd_ >= 0) ::close(fd_);
    fd_ = static_cast<int>(fd);

    // Reading stays open: the commands must find their libraries, locales
    // and settings.
    if (int err = AddRule(fd_, "/", handled & (kExecute | kReadFile | kReadDir))) return err;
    // Shell redirections need these; they hold no data. No terminal: a
    // command has none to ask on, and could type into the user's.
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/full"})
        if (int err = AddRule(fd_, device, handled & (kWriteFile | kTruncate | kIoctlDev))) return err;
    // Handled rights that no rule grants are denied, so leaving out the two device-node rights
    // here forbids making such nodes everywhere. On ABI 1 the mask 0x1FFF becomes 0x17BF.
    const std::uint64_t writing = handled & ~(kMakeChar | kMakeBlock | kIoctlDev);
    for (const std::string& dir : writable)
        if (int err = AddRule(fd_, dir, writing)) return err;
    return 0;
}

int SandboxRules::ApplyInChild() const {
    if (fd_ < 0) return EBADF;
    // Must come first: without it the kernel refuses landlock_restrict_self to an unprivileged
    // process. Neither step can be undone, and both carry over exec.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::syscall(SYS_landlock_restrict_self, fd_, 0) != 0) return errno;
    return 0;
}

}  // namespace portivo
