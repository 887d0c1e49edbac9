#pragma once
// The run's report for scripts: one JSON object per line for each archive,
// written as soon as the archive ends (an original's line before it is
// deleted), in the order they end, and the summary last. The lines go to a
// temporary file beside the report's name, held with an flock while the
// run lives; at the end the report is written anew under its name, sorted
// by archive, and the temporary goes. A run that dies leaves the temporary
// with one whole line for each archive that ended, and the next run with
// the same report takes it over: its lines come first in the new one.
// A character device or a FIFO is written straight, in the order the
// lines come; a directory or a link is refused.
//
// Names are bytes and JSON text is UTF-8: a name that is not valid UTF-8 is
// written with U+FFFD for each byte that is not, and its exact bytes follow
// in hexadecimal in a field of the same name with "_hex" behind it
// ("archive_hex", "target_hex").
#include <cstdint>
#include <optional>
#include <string>
#include <vector>


namespace portivo {

struct ReportEntry {
    std::string archive;
    std::string target;
    std::string status;  // "converted", "not converted", "skipped", "not tried"
    std::string reason;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    double seconds = 0;
    std::optional<bool> verified;  // nothing without --verify
    bool originalRemoved = false;
};

struct ReportSummary {
    int total = 0;
    int converted = 0;
    int notConverted = 0;
    int skipped = 0;
    int notTried = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    double seconds = 0;
    std::string start;  // ISO 8601 with the date and the zone
    std::string end;
    int interrupted = 0;  // the signal, or 0
    std::string failure;  // what ended the run, or empty
};

// The entry's line, without its line end.
std::string ReportLine(const ReportEntry& entry);
std::string ReportLine(const ReportSummary& summary);

// An archive's line as a dead run's report held it: its archive's name
// (its exact bytes) and the line itself.
struct TakenOverLine {
    std::string archive;
    std::string line;
};

// Whether path can be the report: 0 (direct: a character device or a FIFO,
// written in place), or ELOOP for a link, EISDIR for a directory, EINVAL
// for any other kind of file but a regular one, or the errno value of the look.
[[nodiscard]] int CheckReportPath(const std::string& path, bool& direct);

class JsonReport {
public:
    JsonReport() = default;
    ~JsonReport();
    JsonReport(const JsonReport&) = delete;
    JsonReport& operator=(const JsonReport&) = delete;

    // 0 or the errno value: EISDIR for a directory, ELOOP for a link,
    // EINVAL for another kind of file that is neither a character device
    // nor a FIFO. takenOver gets the names of the dead runs' temporaries
    // whose lines it took.
    [[nodiscard]] int Open(const std::string& path, std::vector<std::string>& takenOver);
    bool IsOpen() const { return fd_ >= 0; }
    // The lines taken over, for the report written at the end.
    const std::vector<TakenOverLine>& TakenOver() const { return takenOver_; }

    // Each line is written at once, in one write; false once a write failed.
    bool Add(const std::string& line);
    // On the disk, for a line that must outlive a crash.
    bool Sync();
    // Writes lines (already sorted) and the summary under the report's
    // name; 0 or the errno value of the first write or step that failed.
    [[nodiscard]] int Finish(const std::vector<std::string>& lines, const ReportSummary& summary);

private:
    int TakeOver(std::vector<std::string>& names);

    int fd_ = -1;
    bool direct_ = false;  // a device or a FIFO, written in place
    int error_ = 0;
    std::string path_;
    std::string part_;
    std::vector<TakenOverLine> takenOver_;
};

}  // namespace portivo
