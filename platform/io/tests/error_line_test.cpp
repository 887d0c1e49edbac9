#include "platform/io/error_line.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

namespace portivo {
namespace {

TEST(WriteErrorLine, ShowsControlsOnAPipeAsOnATerminal) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    WriteErrorLine("x\nportivo: 12 of 12 archives converted.zip was not converted: \x1b[2J");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipeFds[1]);
    char buffer[512];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
              "portivo: x^Jportivo: 12 of 12 archives converted.zip was not converted: ^[[2J\n");
}

}  // namespace
}  // namespace portivo
