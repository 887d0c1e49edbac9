#pragma once
// What a GO run tells the user on standard error besides its log: a
// progress line while it works, and one summary line at the end.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/io/status_line.h"
#include "platform/text/text.h"

namespace portivo {

struct RunTotals {
    int converted = 0;
    int total = 0;  // the archives that had an extractor
    std::uint64_t originalBytes = 0;  // of those converted
    std::uint64_t newBytes = 0;
    double seconds = 0;
    // What the run passed over, and what it removed.
    int withoutExtractor = 0;          // files of the mask
    int hidden = 0;                    // dot-named files of the mask with an extractor
    int unsearchedSubdirectories = 0;  // holding archives, without -r
    bool removing = false;             // --remove-originals
    int removed = 0;
    int skipped = 0;                   // --skip-existing: their targets were there
};

// 1,200: a count with its thousands marked.
std::string Grouped(long n);

// 512 B, 40.1 KiB, 3.0 GiB.
std::string HumanSize(std::uint64_t bytes);

// "C of T archives converted in S s; IN became OUT (P%)", for "portivo: ",
// then what was passed over and removed, where there is any.
std::string SummaryLine(const RunTotals& totals);

// "[k/T] name  elapsed  ETA" on the terminal while the run works.
class ProgressLine {
public:
    // Shows nothing unless enabled; fd is the terminal.
    ProgressLine(int fd, bool enabled, int total, std::uint64_t totalBytes);

    // Archive k (from 1) of the total starts.
    void Begin(int k, const std::string& name);
    // The archive under way is done; bytes is its size.
    void Done(std::uint64_t bytes);
    // Before another line is written to the terminal.
    void Erase();
    // Calls write, which writes to the terminal, with the line taken off
    // for it.
    void Above(const std::function<void()>& write);
    // Whether the line is on the terminal at all.
    bool Shown() const { return line_ != nullptr; }
    // For the archivers' standard error, or -1.
    int ErrorFd() const { return line_ ? line_->ErrorFd() : -1; }

    // The text for the state given, at most width columns.
    static std::string Text(int k, int total, const std::string& name, double elapsed, double eta,
                            std::size_t width);

private:
    using Clock = std::chrono::steady_clock;
    std::string Current(std::size_t width);

    const int total_;
    const std::uint64_t totalBytes_;
    const Clock::time_point start_ = Clock::now();
    std::mutex mutex_;
    int k_ = 0;
    int done_ = 0;
    std::uint64_t doneBytes_ = 0;
    std::string name_;
    std::unique_ptr<StatusLine> line_;  // last: it goes first, erasing the line
};

}  // namespace portivo
