#pragma once
// The user's terminal as the full-screen program holds it: its two states
// and its keyboard and mouse, read from one terminfo entry. Each time the
// keyboard is about to wait for input the screen is brought up to date, so
// that the user sees what the program drew before it waits.
#include "screen/video_memory.h"
#include "terminal/terminal.h"
#include "terminal/terminal_input.h"

namespace portivo {

class TerminalSession {
public:
    TerminalSession(VideoMemory& video, int inFd, int outFd);
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    Terminal& Term() { return terminal_; }
    KeyboardMouse& Keyboard() { return input_.Keyboard(); }
    bool InputClosed() const { return input_.Closed(); }

private:
    TerminalSession(VideoMemory& video, int inFd, int outFd, const TerminfoEntry& entry);

    Terminal terminal_;
    TerminalInput input_;
};

}  // namespace portivo
