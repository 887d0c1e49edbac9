#pragma once
// The run's tally and its reports: which archives are skipped or refused
// before their commands run, what each job found, counted and told in
// listing order, and the JSON report with one line for every archive of
// the listing (skipped, refused, not tried, or its job's outcome), each
// written as soon as it is known, and the summary last.
#include <cstddef>
#include <ctime>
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
// ISO 8601 with the date and the zone: "2026-12-21T08:34:19+00:00".
std::string IsoTime(std::time_t when);

// With skipExisting: for each archive of the listing, whether its target is
// there. Targets are only ever renamed into place whole: one that is there
// is a finished one.
std::vector<bool> SkippedArchives(const RunListing& listing, const std::string& outputDir, bool skipExisting);

// "the report PATH cannot be written: WHY" for the status of opening it.
std::string ReportRefusal(const std::string& path, int err);

class Tally {
public:
    Tally(const RunOptions& options, const RunPaths& paths, RunLines& lines)
        : options_(options), paths_(paths), lines_(lines) {}

    // Before anything is touched: RunRefused for a report that is no file
    // of the run's to write (a directory, a link).
    void CheckReport() const;
    // Throws RunRefused when the report cannot be written.
    void OpenReport();
    // The listing, whole: its skipped archives, its reasons and counts.
    void TakeListing(RunListing listing);
    const RunListing& Listing() const { return listing_; }
    // The archives that are to run, in listing order: the jobs' tasks,
    // read from the listing itself.
    std::size_t TaskCount() const { return places_.size(); }
    const ListedArchive& Task(std::size_t task) const { return listing_.archives[places_[task]]; }

    // In a task's job: the log's lines for the skipped archives between the
    // task before it and this one.
    void LogSkippedBefore(std::size_t task);
    // In a task's job: its line in the report, written and on the disk;
    // false when it could not be.
    bool ReportInJob(std::size_t task, const ArchiveOutcome& outcome);
    // Back in this process, in listing order: what the task's job found.
    // interrupted: the run is being stopped.
    void Take(std::size_t task, const JobOutcome& job, bool interrupted);
    // After the last task that ran: the rest of the listing.
    void TakeRest();
    // The run's start and end, for the summary line and the report.
    void Started();
    void Ended();
    // The summary, and the report given its name; failure is what ended the
    // run, or "". Throws Failure when the report cannot be written.
    void FinishReport(const std::string& failure);
    bool ReportOpen() const { return report_.IsOpen(); }

    RunResult& Result() { return result_; }

private:
    // The log's lines for the skipped archives from place on, up to the
    // next that is not skipped.
    void LogSkipped(std::size_t place);
    // The report's line for the archive at place; written: already in the file.
    void Report(std::size_t place, const ReportEntry& entry, bool written = false);
    ReportEntry EntryAt(std::size_t place) const;
    ReportEntry EntryFor(std::size_t place, const ArchiveOutcome& outcome) const;

    const RunOptions& options_;
    const RunPaths& paths_;
    RunLines& lines_;
    RunListing listing_;
    std::vector<bool> skipped_;        // by place in the listing
    std::vector<std::size_t> places_;  // each task's place in the listing
    std::vector<std::string> reportLines_;  // with a report, by place: its line in it, once known
    RunResult result_;
    JsonReport report_;
    std::size_t logFrom_ = 0;  // the skipped archives before it are in the log
    std::string startIso_;
    std::string endIso_;
};

}  // namespace portivo
