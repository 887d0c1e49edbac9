// The full-screen program's figures: the time from start to the first full
// screen and the CPU it uses while the main screen waits, each beside a
// named peer run the same way, and the time to show a file window of a
// directory of 100,000 files beside `ls -l` of it.
// Usage: interactive_bench PORTIVO DEMO_DIR SCRATCH_DIR
#include "app/file_lists.h"
#include "menus/string_window.h"
#include "platform/fs/files.h"
#include "scripted_input.h"
#include "windows/framed_windows.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A program on a pseudo terminal of 80 x 25.
struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    std::string seen;

    PtyChild(const std::string& dir, const std::string& program) {
        winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("TERM", "xterm-256color", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Reads what arrives for at most ms; true when something did.
    bool Read(int ms) {
        pollfd p {master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[65536];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    std::size_t Count(const std::string& what) const {
        std::size_t n = 0;
        for (std::size_t p = seen.find(what); p != std::string::npos; p = seen.find(what, p + 1)) ++n;
        return n;
    }
    int Wait() {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) Read(20);
        close(master);
        return status;
    }
};

// CPU seconds used so far by a process (user and system).
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t p = s.rfind(')');
    if (p == std::string::npos) return -1;
    std::string rest = s.substr(p + 2);
    long utime = 0, stime = 0;
    int field = 3;
    for (std::size_t at = 0; at < rest.size() && field <= 15; ++field) {
        std::size_t end = rest.find(' ', at);
        if (field == 14) utime = std::atol(rest.substr(at, end - at).c_str());
        if (field == 15) stime = std::atol(rest.substr(at, end - at).c_str());
        at = end + 1;
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void StartAndIdle(const std::string& portivo, const std::string& demo) {
    double best = 1e9, peerBest = 1e9;
    double idleCpu = 0;
    for (int round = 0; round < 5; ++round) {
        // The peer: a program that starts, writes one line on the terminal and ends.
        auto t0 = Clock::now();
        PtyChild peer(demo, "/bin/pwd");
        while (peer.seen.find('\n') == std::string::npos && peer.Read(2000)) {
        }
        peerBest = std::min(peerBest, Ms(Clock::now() - t0));
        peer.Wait();

        t0 = Clock::now();
        PtyChild ui(demo, portivo);
        // The first full screen: both windows' totals have been drawn.
        while (ui.Count("Total bytes") < 2 && ui.Read(5000)) {
        }
        best = std::min(best, Ms(Clock::now() - t0));
        if (ui.Count("Total bytes") < 2) std::printf("the main screen did not come: %s\n", ui.seen.c_str());
        if (round == 0) {
            double c0 = CpuSeconds(ui.pid);
            auto i0 = Clock::now();
            while (Clock::now() - i0 < std::chrono::seconds(5)) ui.Read(100);
            idleCpu = (CpuSeconds(ui.pid) - c0) / 5.0 * 100.0;
        }
        if (write(ui.master, "\x1b", 1) != 1) kill(ui.pid, SIGTERM);
        ui.Wait();
    }
    std::printf("first full screen: %.1f ms; peer (pwd started on the same terminal): %.1f ms; ratio %.2f "
                "(goal: under 50 ms)\n",
                best, peerBest, best / peerBest);
    std::printf("main screen waiting 5 s: %.2f%% of one core (goal: under 1%%)\n", idleCpu);
}

void BigWindow(const std::string& scratch) {
    const std::string dir = scratch + "/many";
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    for (int i = 0; i < 100000; ++i) {
        int fd = open((dir + "/file" + std::to_string(i) + ".zip").c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
    }
    portivo::VideoMemory video;
    portivo::FramedWindows windows(video);
    portivo::ScriptedInput script;
    portivo::KeyboardMouse keyboard(script, script, portivo::InputDecoder {}, 0);
    portivo::StringWindows strings(video, windows, keyboard);
    portivo::FileServices files;
    double ours = 1e9, theirs = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto t0 = Clock::now();
        const std::string mask = dir + "/*.*";
        std::vector<std::string> list(static_cast<std::size_t>(portivo::CountMatches(files, mask)) + 1);
        std::int64_t total = 0;
        portivo::FillFileList(files, mask, list, total);
        int frame = 1;
        std::string title = mask;
        strings.StringWindow(list, 6, 2, 23, 39, frame, 0x1E, 0x1E, 14, title, 0, 1, 1);
        ours = std::min(ours, Ms(Clock::now() - t0));
        if (list.size() != 100001) std::printf("listed %zu files, not 100000\n", list.size() - 1);

        t0 = Clock::now();
        if (std::system(("ls -l '" + dir + "' > /dev/null").c_str()) != 0) std::printf("ls failed\n");
        theirs = std::min(theirs, Ms(Clock::now() - t0));
    }
    std::printf("file window of 100,000 files: %.1f ms; ls -l: %.1f ms; ratio %.2f (goal: at most 1.5)\n", ours,
                theirs, ours / theirs);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: interactive_bench PORTIVO DEMO_DIR SCRATCH_DIR\n");
        return 2;
    }
    char program[4096];
    if (!realpath(argv[1], program)) {
        std::fprintf(stderr, "interactive_bench: no program %s\n", argv[1]);
        return 2;
    }
    StartAndIdle(program, argv[2]);
    BigWindow(argv[3]);
    return 0;
}
