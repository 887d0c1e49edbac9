/*
 * Puts a run's totals, sizes and times into words and keeps the text of the progress line. Begin
 * and Done change the counters under mutex_, and Current reads them under the same lock whenever
 * the StatusLine asks for a text of some width. A progress line that is not enabled has no
 * StatusLine: its counters still move, but nothing is drawn and Above simply runs the write.
 */
#include "convert/run_report.h"

#include "platform/io/columns.h"

#include <cmath>
#include <cstdio>

namespace portivo {

namespace {

// Rounded to whole seconds before it is split, so 59.6 gives 1:00 and not 0:60; 3725 gives
// 1:02:05.
std::string MinutesAndSeconds(double seconds) {
    long s = std::lround(seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// A name as it may stand on one terminal line: control characters become
// "?", so that none can move the cursor or end the line.
std::string Printable(const std::string& name) {
    // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 names, would be
    // negative there and turn into "?" too.
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

}  // namespace

std::string Grouped(long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Goes from the right, so a comma put in never shifts the places still to come: 1234567
    // becomes 1234,567, then 1,234,567. Stopping at three digits leaves no comma in front.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return n < 0 ? "-" + digits : digits;
}

std::string HumanSize(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    int u = 0;
    // From 1023.95 on, "%.1f" would print 1024.0, so the next unit is taken: 1048575 bytes read
    // 1.0 MiB. The last unit has no next one and takes whatever is left.
    while (value >= 1023.95 && u < 5) {
        value /= 1024;
        ++u;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[u]);
    return text;
}

std::string PassedOver(const RunTotals& t) {
    std::string text;
    if (int n = t.withoutExtractor) text += "; " + std::to_string(n) + (n == 1 ? " file had" : " files had") + " no extractor";
    if (int n = t.hidden)
        text += "; " + std::to_string(n) + (n == 1 ? " dot-named archive was" : " dot-named archives were") +
                " passed over";
    if (int n = t.unsearchedSubdirectories)
        text += "; " + std::to_string(n) + (n == 1 ? " subdirectory was" : " subdirectories were") + " not searched; see -r";
    if (t.skipped) text += "; " + Grouped(t.skipped) + " skipped";
    // Unlike the other parts, this one shows at zero too: a run set to remove originals says when
    // it removed none.
    if (t.removing) text += "; " + std::to_string(t.removed) + (t.removed == 1 ? " original" : " originals") + " removed";
    return text;
}

std::string SummaryLine(const RunTotals& t) {
    // Nothing converted is nothing changed in size.
    long percent = t.originalBytes == 0 ? 100
                                        : std::lround(100.0 * static_cast<double>(t.newBytes) /
                                                      static_cast<double>(t.originalBytes));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", t.seconds);
    return std::to_string(t.converted) + " of " + std::to_string(t.total) + " archives converted in " +
           seconds + " s; " + HumanSize(t.originalBytes) + " became " + HumanSize(t.newBytes) + " (" +
           std::to_string(percent) + "%)" + PassedOver(t);
}

std::string ProgressLine::Text(int k, int total, const std::string& name, double elapsed, double eta,
                               std::size_t width) {
    const std::string head = "[" + std::to_string(k) + "/" + std::to_string(total) + "] ";
    const std::string tail =
        "  " + MinutesAndSeconds(elapsed) + "  ETA " + (eta < 0 ? std::string("-:--") : MinutesAndSeconds(eta));
    std::string shown = Printable(name);
    const std::size_t fixed = head.size() + tail.size();
    // With 23 columns for head and tail and a width of 30, a name of 12 columns keeps its first 4
    // and gets "...". Where not even one column would be left beside the dots, a name too long is
    // dropped whole.
    if (fixed + TextColumns(shown) > width) shown = fixed + 3 < width ? FirstColumns(shown, width - fixed - 3) + "..." : "";
    return FirstColumns(head + shown + tail, width);
}

// Called without mutex_: should the StatusLine ask for its text meanwhile, Current takes that lock
// itself, and one thread cannot lock a std::mutex twice.
void ProgressLine::Above(const std::function<void()>& write) {
    if (line_) line_->Above(write);
    else write();
}

ProgressLine::ProgressLine(int fd, bool enabled, int total, std::uint64_t totalBytes)
    : total_(total), totalBytes_(totalBytes) {
    if (enabled) line_ = std::make_unique<StatusLine>(fd, [this](std::size_t width) { return Current(width); });
}

void ProgressLine::Begin(int k, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    k_ = k;
    name_ = name;
}

void ProgressLine::Done(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    doneBytes_ += bytes;
}

void ProgressLine::Erase() {
    if (line_) line_->Erase();
}

std::string ProgressLine::Current(std::size_t width) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing has begun yet, so there is no archive to name.
    if (k_ == 0) return "";
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // By bytes where the finished archives had any, else by count.
    double eta = -1;
    // After 10 seconds with 200 of 800 bytes done, 10 * 600 / 200 leaves 30 seconds. The second
    // test keeps the unsigned subtraction from wrapping. With neither bytes nor archives done, eta
    // stays -1 and Text shows "-:--".
    if (doneBytes_ > 0 && totalBytes_ >= doneBytes_)
        eta = elapsed * static_cast<double>(totalBytes_ - doneBytes_) / static_cast<double>(doneBytes_);
    else if (done_ > 0)
        eta = elapsed * (total_ - done_) / done_;
    return Text(k_, total_, name_, elapsed, eta, width);
}

}  // namespace portivo
