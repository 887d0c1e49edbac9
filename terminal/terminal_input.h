#pragma once
// The keyboard and mouse of the user's terminal: its file descriptor, read
// as its terminfo entry describes it, on the system clock.
#include <string>

#include "terminal/keyboard.h"
#include "terminal/terminfo.h"

namespace portivo {

class Terminal;

class TerminalInput {
public:
    // term: TERM's value. The mouse counts 3 buttons where the entry says
    // the terminal reports it.
    TerminalInput(int fd, const std::string& term);
    // The same with the entry already read; `display`, when given, is
    // brought up to date each time the keyboard is about to wait.
    TerminalInput(int fd, const TerminfoEntry& entry, Terminal* display);
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    KeyboardMouse& Keyboard() { return keyboard_; }
    bool Closed() const { return source_.Closed(); }

private:
    class Source : public FdInputSource {
    public:
        Source(int fd, Terminal* display) : FdInputSource(fd), display_(display) {}
        void BeforeWait() override;
        bool ScreenHidden() const override;

    private:
        Terminal* display_;
    };

    Source source_;
    SystemClock clock_;
    KeyboardMouse keyboard_;
};

}  // namespace portivo
