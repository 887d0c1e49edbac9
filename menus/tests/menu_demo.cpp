// The test program of the real-terminal menu test: the main bar and the
// options menu on the terminal it runs in. After each bar choice it writes
// what was chosen on row 21; it ends when "ESC to Exit" is chosen.
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "menus/bar_menu.h"
#include "menus/vertical_menu.h"
#include "screen/screen_ops.h"
#include "terminal/session.h"

int main() {
    using namespace portivo;
    VideoMemory video;
    TerminalSession session(video, STDIN_FILENO, STDOUT_FILENO);
    Terminal& terminal = session.Term();
    KeyboardMouse& keyboard = session.Keyboard();
    terminal.EnterFullScreen();
    int buttons = 0;
    keyboard.MouseReset(buttons);

    FramedWindows windows(video);
    BarMenus bar(video, keyboard);
    VerticalMenus options(video, windows, keyboard);
    const std::array<std::string, 8> captions = {"",      "InputDir",      "OutputDir",  "Go", "Defaults",
                                                 "Shell", "View Defaults", "ESC to Exit"};
    const std::vector<std::string> optionTexts = {"",           "Options",       "Input path",     "Output path",
                                                  "Work directory", "Archive command", "New file ext.",
                                                  "Color toggle",   "Snow toggle",     "saVe configuration"};
    const MenuColors colors = {0, 7, 1, 0, 7, 14, 4, 11, 1, 15, 4, 0, 3};

    for (int turn = 1; !session.InputClosed(); ++turn) {
        int choice = 2, column = 2, rightEdge = -1;
        bar.BarMenu(captions, choice, column, rightEdge, 0x17, 0x70, buttons, true);
        std::string said = "turn " + std::to_string(turn) + " bar " + std::to_string(choice);
        if (choice == 4) {
            const MenuParams params {.first = 1, .mouse = buttons, .lines = 9};
            int option = 0;
            options.VerticalMenu(optionTexts, colors, params, option);
            said += " options " + std::to_string(option);
        }
        said.resize(40, ' ');
        ScreenPutText(video, said, 21, 2, 0x07, 0, 1);
        if (choice == 7) break;
    }
    terminal.Flush();
    terminal.EnterPlain();
    return 0;
}
