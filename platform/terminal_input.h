#pragma once
// The keyboard and mouse of the user's terminal: its file descriptor, read
// as its terminfo entry describes it, on the system clock.
#include <string>

#include "platform/keyboard.h"

namespace portivo {

class TerminalInput {
public:
    // term: TERM's value. The mouse counts 3 buttons where the entry says
    // the terminal reports it.
    TerminalInput(int fd, const std::string& term);
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    KeyboardMouse& Keyboard() { return keyboard_; }
    bool Closed() const { return source_.Closed(); }

private:
    FdInputSource source_;
    SystemClock clock_;
    KeyboardMouse keyboard_;
};

}  // namespace portivo
