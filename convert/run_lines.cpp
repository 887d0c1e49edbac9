/*
 * Sends each line of a run to the log, to standard error or to both, and keeps the reasons in
 * reasons_. Attach lends it the progress line, which Error erases before it writes; Detach must
 * come before that progress line is destroyed, since only a bare pointer is held.
 */
#include "convert/run_lines.h"

#include "convert/run_context.h"
#include "convert/run_report.h"
#include "platform/fs/failure.h"
#include "platform/io/error_line.h"
#include "platform/io/std_streams.h"

namespace portivo {

std::string NotConvertedLine(const std::string& name, const std::string& why) {
    return name + " was not converted: " + why;
}

RunLines::RunLines(RunLog& log)
    : log_(log), logReasons_(!(IsTerminal(kStdoutFd) && SameOpenFile(kStdoutFd, kStderrFd))) {}

void RunLines::Log(const std::string& line) { log_.PrintLine(line); }

void RunLines::Error(const std::string& line) {
    if (progress_) progress_->Erase();
    WriteErrorLine(line);
}

void RunLines::Tell(const std::string& line) {
    if (logReasons_) Log(line);
    Error(line);
}

void RunLines::Note(const std::string& line) { Error(line); }

void RunLines::Reason(const std::string& line) {
    reasons_.push_back("portivo: " + line);
    Error(line);
}

// A job runs in a process of its own and cannot add to this reasons_, so the line is kept here
// even when the job has printed it.
void RunLines::NotConverted(const std::string& name, const std::string& why, bool saidByJob) {
    const std::string line = NotConvertedLine(name, why);
    reasons_.push_back("portivo: " + line);
    if (!saidByJob) Tell(line);
    else if (captured_ || relayed_) Error(line);
}

void RunLines::Attach(ProgressLine& progress, bool captured) {
    progress_ = &progress;
    captured_ = captured;
    relayed_ = progress.Shown() && !captured;
}

// captured_ stays as it was, so Captured and JobBlock still go by how the jobs ran.
void RunLines::Detach() {
    progress_ = nullptr;
    relayed_ = false;
}

void RunLines::JobBlock(const std::string& bytes) {
    if (!captured_) return;
    if (progress_) progress_->Above([&] { log_.WriteLog(bytes); });
    else log_.WriteLog(bytes);
}

void RunLines::NoteJobWriteError(int err) { log_.NoteWriteError(err); }

void RunLines::NotConvertedInJob(const std::string& name, const std::string& why) {
    const std::string line = NotConvertedLine(name, why);
    if (logReasons_) Log(line);
    if (!captured_ && !relayed_) WriteErrorLine(line);
}

}  // namespace portivo
