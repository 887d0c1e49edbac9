#include "platform/proc/seccomp_filter.h"

#include "platform/proc/sandbox.h"

#include <cerrno>
#include <cstring>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace portivo {

namespace {

struct Context {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    ~Context() {
        if (ctx) seccomp_release(ctx);
    }
};

// The calls refused whatever their arguments. socket covers every family
// (socketcall on 32-bit x86 too, which libseccomp rewrites); io_uring can
// make and connect sockets of its own.
const int kRefused[] = {
    SCMP_SYS(socket),        SCMP_SYS(io_uring_setup), SCMP_SYS(mount),        SCMP_SYS(umount2),
    SCMP_SYS(mount_setattr), SCMP_SYS(move_mount),     SCMP_SYS(open_tree),    SCMP_SYS(fsopen),
    SCMP_SYS(fsconfig),      SCMP_SYS(fsmount),        SCMP_SYS(fspick),       SCMP_SYS(pivot_root),
    SCMP_SYS(setns),         SCMP_SYS(init_module),    SCMP_SYS(finit_module), SCMP_SYS(delete_module),
    SCMP_SYS(kexec_load),    SCMP_SYS(kexec_file_load),
};

int Fill(scmp_filter_ctx ctx) {
    const uint32_t native = seccomp_arch_native();
    // 32-bit programs on a 64-bit kernel get the same filter, instead of
    // being killed for their architecture.
    if (native == SCMP_ARCH_X86_64) {
        for (uint32_t arch : {SCMP_ARCH_X86, SCMP_ARCH_X32})
            if (int rc = seccomp_arch_add(ctx, arch); rc != 0 && rc != -EEXIST) return -rc;
    }
    for (int call : kRefused)
        if (int rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), call, 0); rc != 0) return -rc;
    // The request is an int: a command that passes it in a long with bits
    // above set must not slip past.
    for (unsigned long request : {static_cast<unsigned long>(TIOCSTI), static_cast<unsigned long>(TIOCLINUX)})
        if (int rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioctl), 1,
                                      SCMP_A1(SCMP_CMP_MASKED_EQ, 0xffffffffUL, request));
            rc != 0)
            return -rc;
    return 0;
}

}  // namespace

int SeccompFilter::Build() {
    program_.clear();
    Context c;
    if (!c.ctx) return ENOMEM;
    if (int err = Fill(c.ctx)) return err;
    // libseccomp 2.5 exports only to a descriptor.
    const int fd = ::memfd_create("portivo-seccomp", MFD_CLOEXEC);
    if (fd < 0) return errno;
    int err = -seccomp_export_bpf(c.ctx, fd);
    const off_t size = err == 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    if (err == 0 && (size <= 0 || size % sizeof(sock_filter) != 0)) err = EINVAL;
    if (err == 0) {
        program_.resize(static_cast<std::size_t>(size) / sizeof(sock_filter));
        if (::pread(fd, program_.data(), static_cast<std::size_t>(size), 0) != size) err = errno ? errno : EIO;
    }
    ::close(fd);
    if (err != 0) program_.clear();
    return err;
}

int SeccompFilter::ApplyInChild() const {
    if (program_.empty()) return EINVAL;
    sock_fprog prog {};
    prog.len = static_cast<unsigned short>(program_.size());
    prog.filter = const_cast<sock_filter*>(program_.data());
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) return errno;
    return 0;
}

const SeccompFilter* TheSeccompFilter(int& err) {
    if (SandboxLayerOffForTests("seccomp")) {
        err = ENOSYS;
        return nullptr;
    }
    static SeccompFilter filter;
    static int built = -1;
    if (built < 0) built = filter.Build();
    err = built;
    return built == 0 ? &filter : nullptr;
}

}  // namespace portivo
