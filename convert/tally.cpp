#include "convert/tally.h"

#include "convert/outcome.h"
#include "convert/run_lines.h"
#include "convert/run_options.h"
#include "convert/run_paths.h"
#include "platform/proc/job_pool.h"
#include "platform/proc/this_process.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

namespace portivo {

std::string TimeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    return text;
}

std::vector<bool> SkippedArchives(const RunListing& listing, const std::string& outputDir, bool skipExisting) {
    std::vector<bool> skipped(listing.archives.size(), false);
    if (!skipExisting) return skipped;
    for (std::size_t i = 0; i < listing.archives.size(); ++i) {
        FileIdentity id;
        // One that cannot be looked at is tried, and its road says why.
        skipped[i] = IdentifyFile(TargetPath(outputDir, listing.archives[i]), id) == 0 && id.kind != FileKind::Missing;
    }
    return skipped;
}

void Tally::OpenReport() {
    if (options_.report.empty()) return;
    const std::string path = paths_.Resolve(options_.report);
    if (int err = report_.Open(path))
        throw RunRefused("the report " + path + " cannot be written: " + std::strerror(err));
}

void Tally::TakeListing(RunListing listing) {
    listing_ = std::move(listing);
    skipped_ = SkippedArchives(listing_, paths_.outputDir, options_.skipExisting);
    places_.clear();
    for (std::size_t i = 0; i < skipped_.size(); ++i) {
        if (skipped_[i]) ++result_.totals.skipped;
        else places_.push_back(i);
    }
    for (const std::string& reason : listing_.reasons) {
        ++result_.unsearched;
        lines_.Reason(reason);
    }
    result_.totals.withoutExtractor = listing_.withoutExtractor;
    result_.totals.unsearchedSubdirectories = listing_.unsearchedSubdirectories;
    result_.totals.removing = options_.RemovesOriginals();
    result_.totals.total = static_cast<int>(listing_.archives.size());
}

std::vector<ListedArchive> Tally::Tasks() const {
    std::vector<ListedArchive> archives;
    for (std::size_t place : places_) archives.push_back(listing_.archives[place]);
    return archives;
}

void Tally::CatchUp(std::size_t upTo) {
    const std::vector<ListedArchive>& archives = listing_.archives;
    for (; reported_ < upTo && reported_ < archives.size(); ++reported_) {
        const ListedArchive& a = archives[reported_];
        ReportEntry left;
        left.archive = a.path;
        left.target = TargetPath(paths_.outputDir, a);
        left.bytesIn = a.size;
        if (options_.verify) left.verified = false;
        if (skipped_[reported_]) {
            left.status = "skipped";
            left.reason = left.target + " exists";
        } else {
            left.status = "not tried";
            ++notTried_;
        }
        if (report_.IsOpen()) report_.Add(left);
    }
}

void Tally::LogSkipped(std::size_t place) {
    const std::vector<ListedArchive>& archives = listing_.archives;
    for (; place < archives.size() && skipped_[place]; ++place)
        lines_.Log(archives[place].path + ": " + TargetPath(paths_.outputDir, archives[place]) + " exists, skipped");
}

void Tally::LogSkippedBefore(std::size_t task) { LogSkipped(task == 0 ? 0 : places_[task - 1] + 1); }

void Tally::Report(std::size_t at, const ReportEntry& entry) {
    CatchUp(at);
    if (report_.IsOpen() && at < listing_.archives.size()) report_.Add(entry);
    reported_ = std::max(reported_, at + 1);
}

void Tally::Take(std::size_t task, const JobOutcome& job, bool interrupted) {
    const std::size_t place = places_[task];
    const ListedArchive& archive = listing_.archives[place];
    CatchUp(place);
    logFrom_ = place + 1;  // its job logged the skipped ones before it
    lines_.JobBlock(job.output);
    ReportEntry entry;
    entry.archive = archive.path;
    entry.target = TargetPath(paths_.outputDir, archive);
    entry.bytesIn = archive.size;
    entry.status = "not converted";
    if (options_.verify) entry.verified = false;
    std::optional<ArchiveOutcome> outcome;
    if (job.records.size() == 1) outcome = DecodeOutcome(job.records.front());
    if (!outcome) {
        // A job stopped before it could say, or one that failed the run.
        if (job.ended || !job.failure.empty()) {
            entry.reason = job.failure;
            Report(place, entry);
            return;
        }
        entry.reason = "the run was interrupted";
        ++result_.notConverted;
        lines_.NotConverted(archive.path, entry.reason, false);
        Report(place, entry);
        return;
    }
    entry.reason = outcome->reason;
    entry.seconds = static_cast<double>(outcome->microseconds) / 1e6;
    if (options_.verify) entry.verified = outcome->verified;
    if (outcome->logWriteError) lines_.NoteJobWriteError(outcome->logWriteError);
    if (!outcome->converted) {
        // Its commands may have died of the interruption itself (status 130).
        if (interrupted && entry.reason.find("interrupted") == std::string::npos)
            entry.reason += "; the run was interrupted";
        ++result_.notConverted;
        lines_.NotConverted(archive.path, entry.reason, true);
        Report(place, entry);
        return;
    }
    ++result_.totals.converted;
    if (outcome->originalRemoved) ++result_.totals.removed;
    if (!outcome->notRemoved.empty()) {
        ++result_.notRemoved;
        lines_.Reason(archive.path + " was converted; its original stays: " + outcome->notRemoved);
    }
    result_.totals.originalBytes += outcome->bytesIn;
    result_.totals.newBytes += outcome->bytesOut;
    written_.push_back({outcome->target, archive.path});
    entry.status = "converted";
    entry.bytesOut = outcome->bytesOut;
    entry.originalRemoved = outcome->originalRemoved;
    Report(place, entry);
}

void Tally::TakeRest() {
    LogSkipped(logFrom_);
    CatchUp(listing_.archives.size());
}

void Tally::FinishReport(const std::string& failure) {
    CatchUp(listing_.archives.size());
    if (!report_.IsOpen()) return;
    ReportSummary s;
    s.total = result_.totals.total;
    s.converted = result_.totals.converted;
    s.notConverted = result_.notConverted;
    s.notTried = notTried_;
    s.skipped = result_.totals.skipped;
    s.bytesIn = result_.totals.originalBytes;
    s.bytesOut = result_.totals.newBytes;
    s.seconds = result_.totals.seconds;
    s.start = result_.times.start;
    s.end = result_.times.end.empty() ? TimeOfDay() : result_.times.end;
    s.interrupted = result_.interrupted;
    s.failure = failure;
    if (int err = report_.Finish(s))
        throw Failure("the report " + paths_.Resolve(options_.report) + " could not be written: " + std::strerror(err));
}

}  // namespace portivo
