#pragma once
// The run's report for scripts: one JSON object per line for each archive,
// written as the archive ends, in listing order, and the summary last. The
// lines go to a temporary file beside the report's name, which takes that
// name once the summary is written; a run that dies leaves the temporary
// with one whole line for each archive that ended.
//
// Names are bytes and JSON text is UTF-8: a name that is not valid UTF-8 is
// written with U+FFFD for each byte that is not, and its exact bytes follow
// in hexadecimal in a field of the same name with "_hex" behind it
// ("archive_hex", "target_hex").
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fs/whole_file.h"
#include "platform/fs/replace_file.h"
#include "platform/fs/directories.h"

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
    std::string start;  // "hh:mm:ss"
    std::string end;
    int interrupted = 0;  // the signal, or 0
    std::string failure;  // what ended the run, or empty
};

// The entry's line, without its line end.
std::string ReportLine(const ReportEntry& entry);
std::string ReportLine(const ReportSummary& summary);

class JsonReport {
public:
    // Makes the temporary file beside path; 0 or the errno value.
    [[nodiscard]] int Open(const std::string& path) { return file_.Open(path); }
    bool IsOpen() const { return file_.IsOpen(); }

    // Each line is written at once, in one write.
    void Add(const ReportEntry& entry) { file_.Add(ReportLine(entry)); }
    // Writes the summary and gives the file its name; 0 or the errno value
    // of the first write or step that failed.
    [[nodiscard]] int Finish(const ReportSummary& summary) {
        file_.Add(ReportLine(summary));
        return file_.Finish();
    }

private:
    LineFile file_;
};

}  // namespace portivo
