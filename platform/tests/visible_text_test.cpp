// What the log shows of text that holds control characters.
#include "platform/failure.h"
#include "platform/visible_text.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

namespace portivo {
namespace {

TEST(ShowControls, ControlCharactersBecomeVisibleAndTheRestStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.zip", "plain name.zip"},
        {"\x1b]2;title\x07x.zip", "^[]2;title^Gx.zip"},
        {"\x1b[2J", "^[[2J"},
        {std::string("a\0b", 3), "a^@b"},
        {"tab\there\r\n", "tab^Ihere^M^J"},
        {"del\x7f", "del^?"},
        {"csi\x9b" "2J", "csi\\x9b2J"},              // a raw C1 byte
        {"csi\xc2\x9b" "2J", "csi\\x9b2J"},          // the same as UTF-8
        {"\xc3\xbcnic\xc3\xb6" "de \xe2\x82\xac", "\xc3\xbcnic\xc3\xb6" "de \xe2\x82\xac"},
        {"latin1 \xe9t\xe9", "latin1 \xe9t\xe9"},  // not UTF-8, but no control either
    };
    for (const auto& [in, shown] : cases) EXPECT_EQ(ShowControls(in), shown) << in;
}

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
