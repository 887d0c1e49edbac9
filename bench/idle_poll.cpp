// CPU used by a menu-style loop that polls for input while none comes: the
// poll as built (it sleeps on the terminal when nothing is waiting) beside a
// poll that never waits. The terminal is a pseudo-terminal nobody types into.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <thread>

#include "terminal/keyboard.h"

namespace {

double Seconds(clockid_t clock) {
    timespec t {};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Figures {
    double wall;
    double cpu;
    long polls;
};

// As the menus wait: poll, then follow the pointer, until something happens.
Figures MenuLoop(int fd, int idleSleepMs, double seconds) {
    portivo::FdInputSource source(fd);
    portivo::SystemClock clock;
    portivo::KeyboardMouse input(source, clock, portivo::InputDecoder {}, 3, idleSleepMs);
    int buttons = 0;
    input.MouseReset(buttons);
    double wallStart = Seconds(CLOCK_MONOTONIC);
    double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    long polls = 0;
    while (Seconds(CLOCK_MONOTONIC) - wallStart < seconds) {
        int ascii = 0, scan = 0, left = 0, right = 0, row = 0, col = 0;
        input.PollInput(buttons, ascii, scan, left, right);
        input.MouseGetPosition(row, col);
        ++polls;
    }
    return {Seconds(CLOCK_MONOTONIC) - wallStart, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart, polls};
}

void Report(const char* what, const Figures& f, const char* goal) {
    std::printf("  %-34s CPU %7.3f s in %.1f s = %6.2f%% of one core, %9ld polls%s\n", what, f.cpu, f.wall,
                100.0 * f.cpu / f.wall, f.polls, goal);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("idle_poll: pseudo-terminal");
        return 1;
    }
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::perror("idle_poll: pseudo-terminal");
        return 1;
    }
    std::printf("menu-style poll loop, %.1f s with no input:\n", seconds);
    // The poll sleeps until something comes: one line at the end (the
    // terminal is in canonical mode) lets the loop see that its time is up.
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        if (write(master, "\n", 1) != 1) std::perror("idle_poll: pseudo-terminal");
    });
    const Figures sleeping = MenuLoop(slave, portivo::KeyboardMouse::kIdleSleepMs, seconds);
    waker.join();
    Report("poll sleeping on the terminal:", sleeping, "   (goal: under 1%)");
    Report("poll that never waits:", MenuLoop(slave, 0, seconds), "");
    close(slave);
    close(master);
    return 0;
}
