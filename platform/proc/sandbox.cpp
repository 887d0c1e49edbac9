#include "platform/proc/sandbox.h"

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
};
struct PathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
} __attribute__((packed));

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

std::uint64_t RightsOf(int abi) {
    std::uint64_t rights = kAbiOneRights;
    if (abi >= 2) rights |= kRefer;
    if (abi >= 3) rights |= kTruncate;
    if (abi >= 5) rights |= kIoctlDev;
    return rights;
}

bool FailedForTests() { return std::getenv(kFailLandlockForTests) != nullptr; }

long CreateRuleset(const RulesetAttr* attr, std::size_t size, unsigned flags) {
    if (FailedForTests()) {
        errno = ENOSYS;
        return -1;
    }
    return ::syscall(SYS_landlock_create_ruleset, attr, size, flags);
}

int AddRule(int ruleset, const std::string& path, std::uint64_t rights) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    PathBeneathAttr rule {rights, fd};
    long rc = ::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0);
    int err = rc == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

}  // namespace

SandboxSupport ProbeSandbox() {
    SandboxSupport s;
    long abi = CreateRuleset(nullptr, 0, kCreateRulesetVersion);
    if (abi > 0) {
        s.abi = static_cast<int>(abi);
        return s;
    }
    const int err = errno;
    s.reason = err == ENOSYS       ? "this kernel has no Landlock"
               : err == EOPNOTSUPP ? "Landlock is turned off in this kernel"
                                   : std::string("Landlock cannot be used: ") + std::strerror(err);
    return s;
}

std::string SandboxSummary() {
    const SandboxSupport s = ProbeSandbox();
    if (s.abi > 0) return "This machine confines them (Landlock ABI " + std::to_string(s.abi) + ").";
    return "This machine cannot confine them: " + s.reason + ".";
}

std::string TemporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && tmp[0] == '/') ? tmp : "/tmp";
}

SandboxRules::~SandboxRules() {
    if (fd_ >= 0) ::close(fd_);
}

int SandboxRules::Build(const std::vector<std::string>& writable) {
    long abi = CreateRuleset(nullptr, 0, kCreateRulesetVersion);
    if (abi <= 0) return errno;
    const std::uint64_t handled = RightsOf(static_cast<int>(abi));
    RulesetAttr attr {handled};
    long fd = CreateRuleset(&attr, sizeof attr, 0);
    if (fd < 0) return errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = static_cast<int>(fd);

    // Reading stays open: the commands must find their libraries, locales
    // and settings.
    if (int err = AddRule(fd_, "/", handled & (kExecute | kReadFile | kReadDir))) return err;
    // Shell redirections and prompts need these; they hold no data.
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/full", "/dev/tty", "/dev/pts"})
        if (int err = AddRule(fd_, device, handled & (kWriteFile | kTruncate | kIoctlDev))) return err;
    const std::uint64_t writing = handled & ~(kMakeChar | kMakeBlock | kIoctlDev);
    for (const std::string& dir : writable)
        if (int err = AddRule(fd_, dir, writing)) return err;
    return 0;
}

int SandboxRules::ApplyInChild() const {
    if (fd_ < 0) return EBADF;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::syscall(SYS_landlock_restrict_self, fd_, 0) != 0) return errno;
    return 0;
}

}  // namespace portivo
