// The test program of the real-terminal test: shows the demo picture in the
// full-screen state, tells the test its process id through a file, and
// ends normally on "q" (or when it is killed).
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "terminal/terminal.h"
#include "terminal_demo_screen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: terminal_demo READY-FILE\n", stderr);
        return 2;
    }
    portivo::VideoMemory video;
    portivo::Terminal terminal(video, STDIN_FILENO, STDOUT_FILENO);
    terminal.EnterFullScreen();
    portivo::demo::DrawDemoScreen(video);
    terminal.Flush();

    const std::string ready = argv[1];
    if (FILE* f = std::fopen((ready + ".tmp").c_str(), "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
        std::fclose(f);
        std::rename((ready + ".tmp").c_str(), ready.c_str());
    }
    for (;;) {
        terminal.Flush();
        pollfd p {STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;  // a resize: repaint and wait again
            break;
        }
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1 || c == 'q') break;
    }
    return 0;
}
