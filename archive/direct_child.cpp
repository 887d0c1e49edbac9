// ConvertDirect in a child process that confines itself before it reads a
// byte of the original, its result sent back through a pipe.
#include "archive/direct_conversion.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace portivo {

namespace {

std::string Encode(const DirectResult& r) {
    return std::to_string(static_cast<int>(r.status)) + "\n" + std::to_string(r.entries) + "\n" +
           std::to_string(r.bytes) + "\n" + r.reason;
}

bool Decode(const std::string& bytes, DirectResult& r) {
    std::size_t a = bytes.find('\n'), b = a == std::string::npos ? a : bytes.find('\n', a + 1),
                c = b == std::string::npos ? b : bytes.find('\n', b + 1);
    if (c == std::string::npos) return false;
    try {
        const int status = std::stoi(bytes.substr(0, a));
        if (status < 0 || status > static_cast<int>(DirectResult::Status::Failed)) return false;
        r.status = static_cast<DirectResult::Status>(status);
        r.entries = std::stoull(bytes.substr(a + 1, b - a - 1));
        r.bytes = std::stoull(bytes.substr(b + 1, c - b - 1));
    } catch (const std::exception&) {
        return false;
    }
    r.reason = bytes.substr(c + 1);
    return true;
}

DirectResult Failed(const std::string& reason) {
    DirectResult r;
    r.status = DirectResult::Status::Failed;
    r.reason = reason;
    return r;
}

// The threads of this process, or 0 where /proc cannot say.
long Threads() {
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return 0;
    buffer[n] = '\0';
    // The process's name may hold blanks and parentheses; the fields after
    // its last ')' do not. The count is the 20th field, after the 18th blank
    // that follows it.
    const char* at = std::strrchr(buffer, ')');
    for (int field = 0; at && field < 18; ++field) at = std::strchr(at + 1, ' ');
    return at ? std::strtol(at + 1, nullptr, 10) : 0;
}

}  // namespace

DirectResult ConvertDirectInChild(const DirectRequest& request, const std::function<int()>& confine) {
    // The child allocates and reads with libarchive until it ends: copied
    // from a process with another thread, it could find a lock of the C
    // library held for ever. A job has none at this point.
    if (Threads() > 1) return Failed("the conversion inside the program cannot start beside another thread");
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return Failed("the conversion could not start: " + std::string(std::strerror(errno)));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return Failed("the conversion could not start: " + std::string(std::strerror(err)));
    }
    if (pid == 0) {
        // It ends with the job, and on the signals that stop the job.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, SIG_DFL);
        ::close(pipeFds[0]);
        // The 7z writer's scratch file goes where it may write.
        ::setenv("TMPDIR", request.dir.c_str(), 1);
        DirectResult result;
        if (int err = confine ? confine() : 0)
            result = Failed("the conversion could not be confined: " + std::string(std::strerror(err)));
        else
            result = ConvertDirect(request);
        const std::string bytes = Encode(result);
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(pipeFds[1], bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    DirectResult result;
    if (Decode(bytes, result)) return result;
    if (WIFSIGNALED(status))
        return Failed("the conversion inside the program ended by signal " + std::to_string(WTERMSIG(status)));
    return Failed("the conversion inside the program ended with status " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace portivo
