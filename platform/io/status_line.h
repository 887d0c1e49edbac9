#pragma once
// One line of status at the cursor of a terminal, redrawn in place at most
// ten times a second by a thread of its own while the program waits for
// outside programs. It uses no escape sequences: blanks and a carriage
// return draw and erase it, so it goes without a trace. What the outside
// programs write to standard error comes through ErrorFd() and is passed on
// with the line taken off first, so that it never lands behind the line.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace portivo {

class StatusLine {
public:
    // text gives the line for a terminal of the width given, "" for none;
    // it is called on the line's own thread.
    using TextFor = std::function<std::string(std::size_t width)>;

    StatusLine(int fd, TextFor text);
    ~StatusLine();  // erases the line
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // Takes the line off the terminal, after what the outside programs
    // wrote, so that another line can be written there; it comes back at
    // the next redraw.
    void Erase();
    // Takes the line off and calls write, which writes above where it
    // stood, with no redraw in between; the line comes back below it.
    void Above(const std::function<void()>& write);
    // For the outside programs' standard error, or -1.
    int ErrorFd() const { return errorWrite_; }

private:
    using Clock = std::chrono::steady_clock;
    void Loop();
    void DrawLocked();
    void EraseLocked();
    void PassOnLocked();

    const int fd_;
    const TextFor text_;
    int errorRead_ = -1;
    int errorWrite_ = -1;
    std::mutex mutex_;
    bool stop_ = false;
    bool atLineStart_ = true;  // of what the outside programs wrote
    Clock::time_point drawn_ {};
    std::string shown_;  // what the terminal shows now
    std::thread thread_;
};

}  // namespace portivo
