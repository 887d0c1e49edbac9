#pragma once
// The user's terminal in its two states. Full-screen: raw input, mouse
// reporting, the presenter showing page 0. Plain: the terminal as the user
// had it, for outside programs, the shell, the conversion log and the
// failure report. Whatever way the program ends (normal end, exit(),
// SIGINT, SIGTERM, SIGHUP or any other signal, a crash) the terminal is
// given back as found; on SIGTSTP it is given back before the program
// stops, and taken again with a full repaint when it goes on.
//
// The session (terminal/session.h) calls Flush() whenever the program waits
// for input. The owner calls EnterPlain() before an outside program, the
// shell, the conversion log or the failure report, EnterFullScreen() on the
// way back. Input is not read
// here: the keyboard side reads the input descriptor itself. SIGWINCH
// interrupts its waits (EINTR) so that the next Flush() can repaint.
#include <termios.h>

#include <functional>

#include "terminal/presenter.h"
#include "terminal/terminal_caps.h"
#include "screen/video_memory.h"

namespace portivo {

// The capabilities of the terminal that TERM names, from terminfo; where
// there is no TERM or no entry for it, those of an xterm.
TerminalCaps ReadTerminalCaps(int fd);

// No colour on the terminal, or NO_COLOR set (to anything but ""): the
// program then runs on a monochrome adapter.
bool WantsMonochrome(const TerminalCaps& caps);

class Terminal {
public:
    // Reads the capabilities and sets the adapter of `video` (colour or
    // monochrome) from them. The terminal is left alone until
    // EnterFullScreen. Only one Terminal may exist at a time.
    Terminal(VideoMemory& video, int inFd, int outFd);
    // The same with the capabilities already read.
    Terminal(VideoMemory& video, int inFd, int outFd, TerminalCaps caps);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool InputIsTerminal() const { return inTty_; }
    bool OutputIsTerminal() const { return outTty_; }
    const TerminalCaps& Caps() const { return presenter_.Caps(); }

    // Raw input, SGR mouse reporting with motion, and a full repaint. Does
    // nothing when the output is no terminal.
    void EnterFullScreen();
    // Brings the screen up to date, then gives the terminal back as found
    // (modes, pen, cursor, mouse reporting).
    void EnterPlain();
    // The same for the end of the program: the cursor goes to the start of
    // the line below everything the screen shows.
    void EnterPlainAtEnd();
    bool FullScreen() const { return fullScreen_; }
    // The full-screen state shows the notice instead of the screen.
    bool TooSmall() const { return fullScreen_ && presenter_.TooSmall(); }

    // Readable after a resize or a continue, until a wait drains it: a wait
    // on the terminal watches it too, so that such a signal is never missed
    // between the last look and the wait.
    int WakeFd() const;

    // Ctrl+Z in the full-screen state: stops the program as SIGTSTP does,
    // where a job-control shell can continue it; otherwise nothing.
    void Suspend();
    bool CanSuspend() const;

    // Who lays the screen out again when the terminal's size asks for
    // another text mode: it sets the mode (VideoMemory::SetTextSize) and
    // redraws. Without one the mode stays the design's 80 x 25, shown at
    // the terminal's top left.
    // Set in the full-screen state, the mode is fitted to the terminal at
    // once.
    void SetRelayout(std::function<void(TextSize)> relayout);

    // Shows what changed (full-screen state only), after a resize the whole
    // screen or the notice for a terminal that is too small.
    void Flush();

private:
    // Raw input, mouse reporting, a full repaint.
    void Take(bool afterStop);
    void GiveBack(bool atEnd);
    void CheckSize();

    VideoMemory& video_;
    int inFd_;
    int outFd_;
    bool inTty_;
    bool outTty_;
    bool haveSaved_ = false;
    termios saved_ {};
    bool fullScreen_ = false;
    Presenter presenter_;
    std::function<void(TextSize)> relayout_;
};

}  // namespace portivo
