#pragma once
// The run's tally and its reports: which archives are skipped, what each
// job found, counted and told in listing order, and the JSON report with one
// line for every archive of the listing (skipped, not tried, or its job's
// outcome) and the summary last.
#include <cstddef>
#include <string>
#include <vector>

#include "convert/archive_road.h"
#include "convert/json_report.h"
#include "convert/listing.h"
#include "convert/run_context.h"

namespace portivo {

class RunLines;
struct JobOutcome;
struct RunOptions;
struct RunPaths;

// "hh:mm:ss" now.
std::string TimeOfDay();

// With skipExisting: for each archive of the listing, whether its target is
// there. Targets are only ever renamed into place whole: one that is there
// is a finished one.
std::vector<bool> SkippedArchives(const RunListing& listing, const std::string& outputDir, bool skipExisting);

class Tally {
public:
    Tally(const RunOptions& options, const RunPaths& paths, RunLines& lines)
        : options_(options), paths_(paths), lines_(lines) {}

    // Throws RunRefused when the report cannot be written.
    void OpenReport();
    // The listing, whole: its skipped archives, its reasons and counts.
    void TakeListing(RunListing listing);
    const RunListing& Listing() const { return listing_; }
    // The archives that are to run, in listing order: the jobs' tasks.
    std::vector<ListedArchive> Tasks() const;

    // In a task's job: the log's lines for the skipped archives between the
    // task before it and this one.
    void LogSkippedBefore(std::size_t task);
    // Back in this process, in listing order: what the task's job found.
    // interrupted: the run is being stopped.
    void Take(std::size_t task, const JobOutcome& job, bool interrupted);
    // After the last task that ran: the rest of the listing.
    void TakeRest();
    // The summary, and the report given its name; failure is what ended the
    // run, or "". Throws Failure when the report cannot be written.
    void FinishReport(const std::string& failure);
    bool ReportOpen() const { return report_.IsOpen(); }

    RunResult& Result() { return result_; }
    // The targets written so far, for the later archives' collision check.
    const std::vector<WrittenTarget>& Written() const { return written_; }

private:
    // For the archives before upTo that have no line in the report yet:
    // skipped or not tried.
    void CatchUp(std::size_t upTo);
    // The log's lines for the skipped archives from place on, up to the
    // next that is not skipped.
    void LogSkipped(std::size_t place);
    // The line of the archive at this place in the listing, after CatchUp.
    void Report(std::size_t at, const ReportEntry& entry);

    const RunOptions& options_;
    const RunPaths& paths_;
    RunLines& lines_;
    RunListing listing_;
    std::vector<bool> skipped_;        // by place in the listing
    std::vector<std::size_t> places_;  // each task's place in the listing
    std::vector<WrittenTarget> written_;
    RunResult result_;
    JsonReport report_;
    std::size_t reported_ = 0;  // the archives before this one have their line
    std::size_t logFrom_ = 0;   // the skipped archives before it are in the log
    int notTried_ = 0;
};

}  // namespace portivo
