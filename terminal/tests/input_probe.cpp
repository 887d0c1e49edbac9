// Prints each key and click that reaches the program, one line each, so a
// test can drive a real terminal and read back what was decoded. Puts the
// terminal into raw mode with mouse reporting itself and restores it on exit.
// Ends on the key q.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/keyboard.h"
#include "terminal/terminal_input.h"

namespace {

termios saved;
bool savedValid = false;
constexpr char kMouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l";

void Restore() {
    if (!savedValid) return;
    ssize_t ignored = write(STDOUT_FILENO, kMouseOff, sizeof kMouseOff - 1);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

void OnSignal(int sig) {
    Restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void Say(const std::string& line) {
    std::string text = line + "\r\n";
    ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
    (void)ignored;
}

}  // namespace

int main() {
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        std::fprintf(stderr, "input_probe: standard input is not a terminal\n");
        return 1;
    }
    savedValid = true;
    std::atexit(Restore);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, OnSignal);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    ssize_t ignored = write(STDOUT_FILENO, kMouseOn, sizeof kMouseOn - 1);
    (void)ignored;

    const char* term = std::getenv("TERM");
    portivo::TerminalInput terminal(STDIN_FILENO, term ? term : "");
    portivo::KeyboardMouse& input = terminal.Keyboard();
    int buttons = 0;
    input.MouseReset(buttons);
    Say("ready buttons " + std::to_string(buttons));

    for (;;) {
        int ascii = 0, scan = 0, left = 0, right = 0, row = 0, col = 0;
        input.PollInput(buttons, ascii, scan, left, right);
        // As the menus do: follow the pointer after every poll.
        if (buttons) input.MouseGetPosition(row, col);
        if (ascii != 0 || scan != 0) Say("key " + std::to_string(ascii) + " " + std::to_string(scan));
        if (left || right)
            Say("click left " + std::to_string(left) + " right " + std::to_string(right) + " at " +
                std::to_string(row) + " " + std::to_string(col));
        if (ascii == 'q' || terminal.Closed()) break;
        if (ascii == 'l') {
            int insertOn = 0, capsOn = 0, numOn = 0, scrollOn = 0;
            input.GetLockKeys(insertOn, capsOn, numOn, scrollOn);
            Say("locks insert " + std::to_string(insertOn) + " scroll " + std::to_string(scrollOn));
        }
    }
    Say("bye");
    return 0;
}
