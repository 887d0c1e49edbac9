#pragma once
// What a GO run tells the user on standard error besides its log: a
// progress line while it works, and one summary line at the end.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace portivo {

struct RunTotals {
    int converted = 0;
    int total = 0;  // the archives that had an extractor
    std::uint64_t originalBytes = 0;  // of those converted
    std::uint64_t newBytes = 0;
    double seconds = 0;
};

// 512 B, 40.1 KiB, 3.0 GiB.
std::string HumanSize(std::uint64_t bytes);

// "portivo: C of T archives converted in S s; IN became OUT (P%)"
std::string SummaryLine(const RunTotals& totals);

// "[k/T] name  elapsed  ETA", redrawn in place on the terminal at most ten
// times a second by a thread of its own, while the caller waits for the
// archivers. It uses no escape sequences: blanks and a carriage return draw
// and erase it, so it is gone from the terminal without a trace. What the
// archivers write to standard error comes through ErrorFd() and is passed on
// with the line taken off first, so that it never lands behind the line.
class ProgressLine {
public:
    // Draws nothing unless enabled; fd is the terminal.
    ProgressLine(int fd, bool enabled, int total, std::uint64_t totalBytes);
    ~ProgressLine();  // erases the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Archive k (from 1) of the total starts.
    void Begin(int k, const std::string& name);
    // The archive under way is done; bytes is its size.
    void Done(std::uint64_t bytes);
    // Takes the line off the terminal, after what the archivers wrote, so
    // that another line can be written there; it comes back at the next
    // redraw.
    void Erase();
    // For the archivers' standard error while the line is shown, else -1.
    int ErrorFd() const { return errorWrite_; }

    // The text for the state given, at most width columns.
    static std::string Text(int k, int total, const std::string& name, double elapsed, double eta,
                            std::size_t width);

private:
    using Clock = std::chrono::steady_clock;
    void Loop();
    void DrawLocked();
    void EraseLocked();
    void PassOnLocked();

    const int fd_;
    const bool enabled_;
    const int total_;
    const std::uint64_t totalBytes_;
    const Clock::time_point start_ = Clock::now();

    int errorRead_ = -1;
    int errorWrite_ = -1;
    std::mutex mutex_;
    bool stop_ = false;
    bool atLineStart_ = true;  // of what the archivers wrote
    Clock::time_point drawn_ {};
    int k_ = 0;
    int done_ = 0;
    std::uint64_t doneBytes_ = 0;
    std::string name_;
    std::string shown_;  // what the terminal shows now
    std::thread thread_;
};

}  // namespace portivo
