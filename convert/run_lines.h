#pragma once
// Where a line of the run goes. There are three places: the log (standard
// output, or a job's block of it), standard error, and, while the jobs run,
// standard error above the progress line. The rule, in one place:
//  - the steps go to the log alone (Log);
//  - what the run did besides the archives (a dead run's leftovers cleared)
//    goes to standard error and to the log (Tell);
//  - a notice that no archive's outcome hangs on goes to standard error
//    alone (Note);
//  - a reason (an archive not converted, an original kept, a directory not
//    searched) goes to standard error and is kept for the full-screen
//    program's reasons screen (Reason); "NAME was not converted: WHY" goes
//    to the log too (NotConverted).
// The log's copy of a line is left out where standard error is the log's own
// terminal: the same line would show twice in a row. Standard error's lines
// go above the progress line while there is one.
#include <string>
#include <vector>

namespace portivo {

class ProgressLine;
class RunLog;

// "NAME was not converted: WHY".
std::string NotConvertedLine(const std::string& name, const std::string& why);

class RunLines {
public:
    explicit RunLines(RunLog& log);

    void Log(const std::string& line);
    void Tell(const std::string& line);
    void Note(const std::string& line);
    void Reason(const std::string& line);
    // An archive not converted. saidByJob: its job wrote the line into its
    // block of the log already, and onto the terminal where nothing stood
    // between (NotConvertedInJob).
    void NotConverted(const std::string& name, const std::string& why, bool saidByJob);

    // While the jobs run: the progress line, and whether the jobs' output is
    // captured and comes back as each ends.
    void Attach(ProgressLine& progress, bool captured);
    void Detach();
    bool Captured() const { return captured_; }
    // A job's captured block of the log, in listing order.
    void JobBlock(const std::string& bytes);
    // A failed write of a job's copy of the log counts as the run's.
    void NoteJobWriteError(int err);
    // In the job's process: its archive's reason, in its block of the log,
    // and at once on standard error where no progress line and no capture
    // stand between. It touches nothing of the progress line, whose thread
    // the fork does not bring along.
    void NotConvertedInJob(const std::string& name, const std::string& why);

    // The reasons, each with "portivo: ", for the reasons screen.
    const std::vector<std::string>& Reasons() const { return reasons_; }

private:
    void Error(const std::string& line);

    RunLog& log_;
    const bool logReasons_;
    ProgressLine* progress_ = nullptr;
    bool captured_ = false;
    bool relayed_ = false;  // the jobs' messages reach the terminal through the progress line
    std::vector<std::string> reasons_;
};

}  // namespace portivo
