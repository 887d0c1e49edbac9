#include "platform/proc/command_output.h"

#include "platform/text/text.h"
#include "platform/io/write_all.h"

namespace portivo {

namespace {
// A line this long is handed on without waiting for its end.
constexpr std::size_t kLongestLine = 64 * 1024;
}  // namespace

void OutputRelay::Take(const char* bytes, std::size_t n) {
    partial_.append(bytes, n);
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
        Write(partial_.substr(start, end - start));
    partial_.erase(0, start);
    if (partial_.size() >= kLongestLine) Finish();
}

void OutputRelay::Finish() {
    if (partial_.empty()) return;
    Write(partial_);
    partial_.clear();
}

void OutputRelay::Write(const std::string& line) {
    std::string shown;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        shown += ShowControls(std::string_view(line).substr(start, tab - start)) + "\t";
    shown += ShowControls(std::string_view(line).substr(start)) + "\n";
    // A log that cannot be written says so at its end, not here.
    (void)WriteAll(fd_, shown);
}

}  // namespace portivo
