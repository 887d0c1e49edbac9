#pragma once
// The conversion run: every archive of the input mask with an entry in the
// extraction table is extracted in the work directory and archived anew.
#include <string>
#include <vector>

#include "app/config.h"
#include "app/run_report.h"
#include "app/options.h"
#include "platform/work_dir.h"

namespace portivo {

class FileServices;
class InterruptGuard;
class PlainConsole;
class TaskReport;
struct JobOutcome;

// The entry for a file name: the first whose extension ends the name,
// ignoring case, searched up to the first entry with an empty command.
const ExtractorEntry* FindExtractor(const ExtractorTable& table, const std::string& name);

// The work directory value must be one plain name.
bool IsPlainName(const std::string& name);

// What a conversion run may use of the program that starts it.
class RunContext {
public:
    virtual PlainConsole& Log() = 0;
    virtual FileServices& Files() = 0;
    // The whole screen, saved before the run and put back after it.
    virtual void SaveScreen() = 0;
    virtual void RestoreScreen() = 0;
    // The terminal in its plain state for the log and the outside programs,
    // and back; neither does anything without a full-screen terminal.
    virtual void EnterPlain() = 0;
    virtual void EnterFullScreen() = 0;
    // Someone at a full-screen terminal, who can be asked to read the log.
    virtual bool Interactive() const = 0;
    // In the plain state: a line of input, thrown away.
    virtual void WaitForEnter() = 0;

protected:
    ~RunContext() = default;
};

struct RunTimes {
    std::string start;  // "hh:mm:ss"
    std::string end;
};

class ConversionRun {
public:
    ConversionRun(RunContext& context, const Settings& settings, const Options& options)
        : context_(context), settings_(settings), options_(options) {}

    // Returns the number of archives that were not converted.
    int Run();
    // The signal that stopped the last run, or 0.
    int Interrupted() const { return interrupted_; }
    // What the last run converted, for its summary.
    const RunTotals& Totals() const { return totals_; }
    // When the last run began and ended converting.
    const RunTimes& Times() const { return times_; }

private:
    // A target this run has written, and the archive it came from.
    struct Written {
        FileIdentity target;
        std::string from;
    };

    struct Archive {
        std::string name;
        const ExtractorEntry* entry;
        std::uint64_t size;
    };

    void ConvertArchive(const std::string& workDir, const std::string& name, const ExtractorEntry& entry);
    // The conversion of one archive as a job: in its own process, in jobDir.
    void ConvertInJob(const Archive& archive, const std::string& jobDir, TaskReport& report);
    // Back in this process, in listing order: what the job found.
    void TakeOutcome(const Archive& archive, const JobOutcome& outcome);
    std::string WorkName() const;
    void CheckWorkDirectory();
    void EmptyWorkDirectory(const std::string& workDir);
    std::string Resolve(const std::string& path) const;
    void NotConverted(const std::string& name, const std::string& why);
    void Print(const std::string& line);
    // Runs one command line; 0 with its exit status, or the errno value
    // with which it could not start.
    int RunStep(const std::string& line, int& exitStatus);

    RunContext& context_;
    const Settings& settings_;
    const Options& options_;
    std::string savedDirectory_;  // where the run started
    RunTimes times_;
    std::string workDir_;  // absolute
    std::string mask_;     // the input mask, absolute
    int notConverted_ = 0;
    std::vector<std::string> reasons_;
    std::vector<Written> written_;
    int interrupted_ = 0;
    InterruptGuard* interrupts_ = nullptr;
    bool captured_ = false;           // with more than one job, their output is kept for the log
    TaskReport* report_ = nullptr;    // in a job: where its findings go
    RunTotals totals_;
    ProgressLine* progress_ = nullptr;
    bool relayed_ = false;  // the job's messages reach the terminal through the progress line
};

}  // namespace portivo
