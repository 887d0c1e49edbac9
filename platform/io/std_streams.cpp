#include "platform/io/std_streams.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

void DiscardInputLine(bool (*endsTheWait)()) {
    char c = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (endsTheWait != nullptr && endsTheWait()) return;
            continue;
        }
        if (n <= 0 || c == '\n' || c == '\r') return;
    }
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool SameOpenFile(int a, int b) {
    struct stat sa {}, sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool StdStreamsAreTerminals() { return IsTerminal(STDIN_FILENO) && IsTerminal(STDOUT_FILENO); }

}  // namespace portivo
