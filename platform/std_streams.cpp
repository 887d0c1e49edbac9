#include "platform/std_streams.h"

#include "platform/write_all.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace portivo {

void WriteErrorLine(std::string_view text) {
    std::string line = "portivo: ";
    line += text;
    line += '\n';
    (void)WriteAll(STDERR_FILENO, line);  // nowhere left to report a failure to
}

void DiscardInputLine() {
    char c = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n' || c == '\r') return;
    }
}

}  // namespace portivo
