#include "convert/tally.h"

#include "convert/origin_record.h"
#include "convert/outcome.h"
#include "convert/run_lines.h"
#include "convert/run_options.h"
#include "convert/run_paths.h"
#include "platform/proc/job_pool.h"
#include "platform/proc/this_process.h"

#include <algorithm>
#include <cerrno>
#include <set>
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

std::string IsoTime(std::time_t when) {
    std::tm tm {};
    ::localtime_r(&when, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &tm);
    std::string iso = text;
    // %z gives +0000; the extended form has the colon.
    if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
    return iso;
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

std::string ReportRefusal(const std::string& path, int err) {
    const std::string why = err == ELOOP    ? "it is a symbolic link, which is not followed"
                            : err == EISDIR ? "it is a directory"
                            : err == EINVAL ? "it is neither a regular file, a character device nor a FIFO"
                                            : std::strerror(err);
    return "the report " + path + " cannot be written: " + why;
}

void Tally::CheckReport() const {
    if (options_.report.empty()) return;
    const std::string path = paths_.Resolve(options_.report);
    bool direct = false;
    if (int err = CheckReportPath(path, direct)) throw RunRefused(ReportRefusal(path, err));
}

void Tally::OpenReport() {
    if (options_.report.empty()) return;
    const std::string path = paths_.Resolve(options_.report);
    std::vector<std::string> takenOver;
    if (int err = report_.Open(path, takenOver)) throw RunRefused(ReportRefusal(path, err));
    for (const std::string& part : takenOver)
        lines_.Tell("took over " + part + ", the report of a run that ended before it could finish");
}

void Tally::TakeListing(RunListing listing) {
    listing_ = std::move(listing);
    skipped_ = SkippedArchives(listing_, paths_.outputDir, options_.skipExisting);
    // By place: why it is refused before its commands run, or "".
    const std::vector<std::string> refused =
        ListingRefusals(listing_, paths_.outputDir, skipped_, options_.RemovesOriginals(), false);
    // Kept only for the report's finish: a run without one holds no line each.
    if (report_.IsOpen()) reportLines_.assign(listing_.archives.size(), std::string());
    places_.clear();
    for (std::size_t i = 0; i < skipped_.size(); ++i) {
        if (skipped_[i]) ++result_.totals.skipped;
        else if (refused[i].empty()) places_.push_back(i);
    }
    for (const std::string& reason : listing_.reasons) {
        ++result_.unsearched;
        lines_.Reason(reason);
    }
    for (std::size_t i = 0; i < skipped_.size(); ++i) {
        if (skipped_[i]) {
            ReportEntry entry = EntryAt(i);
            entry.status = "skipped";
            entry.reason = entry.target + " exists";
            Report(i, entry);
        } else if (!refused[i].empty()) {
            ++result_.notConverted;
            lines_.NotConverted(listing_.archives[i].path, refused[i], false);
            ReportEntry entry = EntryAt(i);
            entry.reason = refused[i];
            Report(i, entry);
        }
    }
    result_.totals.withoutExtractor = listing_.withoutExtractor;
    result_.totals.hidden = listing_.hiddenArchives;
    result_.totals.unsearchedSubdirectories = listing_.unsearchedSubdirectories;
    result_.totals.removing = options_.RemovesOriginals();
    result_.totals.total = static_cast<int>(listing_.archives.size());
}

ReportEntry Tally::EntryAt(std::size_t place) const {
    const ListedArchive& a = listing_.archives[place];
    ReportEntry entry;
    entry.archive = a.path;
    entry.target = TargetPath(paths_.outputDir, a);
    entry.bytesIn = a.size;
    entry.status = "not converted";
    if (options_.verify) entry.verified = false;
    return entry;
}

ReportEntry Tally::EntryFor(std::size_t place, const ArchiveOutcome& outcome) const {
    ReportEntry entry = EntryAt(place);
    entry.reason = outcome.reason;
    entry.seconds = static_cast<double>(outcome.microseconds) / 1e6;
    if (options_.verify) entry.verified = outcome.verified;
    if (outcome.converted) {
        entry.status = "converted";
        entry.bytesOut = outcome.bytesOut;
        entry.originalRemoved = outcome.originalRemoved;
    }
    return entry;
}

void Tally::Report(std::size_t place, const ReportEntry& entry, bool written) {
    if (place >= reportLines_.size()) return;
    reportLines_[place] = ReportLine(entry);
    if (!written && report_.IsOpen()) (void)report_.Add(reportLines_[place]);
}

void Tally::LogSkipped(std::size_t place) {
    const std::vector<ListedArchive>& archives = listing_.archives;
    for (; place < archives.size() && skipped_[place]; ++place)
        lines_.Log(archives[place].path + ": " + TargetPath(paths_.outputDir, archives[place]) + " exists, skipped");
}

void Tally::LogSkippedBefore(std::size_t task) { LogSkipped(task == 0 ? 0 : places_[task - 1] + 1); }

bool Tally::ReportInJob(std::size_t task, const ArchiveOutcome& outcome) {
    if (!report_.IsOpen()) return true;
    if (!report_.Add(ReportLine(EntryFor(places_[task], outcome)))) return false;
    // A crash must not lose the only word that an original went.
    return !outcome.originalRemoved || report_.Sync();
}

void Tally::Take(std::size_t task, const JobOutcome& job, bool interrupted) {
    const std::size_t place = places_[task];
    const ListedArchive& archive = listing_.archives[place];
    logFrom_ = place + 1;  // its job logged the skipped ones before it
    lines_.JobBlock(job.output);
    std::optional<ArchiveOutcome> outcome;
    if (job.records.size() == 1) outcome = DecodeOutcome(job.records.front());
    if (!outcome) {
        ReportEntry entry = EntryAt(place);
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
    ReportEntry entry = EntryFor(place, *outcome);
    // The job's own line stands unless the run's stop changes it.
    const std::string jobLine = outcome->reported ? ReportLine(entry) : std::string();
    if (outcome->logWriteError) lines_.NoteJobWriteError(outcome->logWriteError);
    if (!outcome->converted) {
        // Its commands may have died of the interruption itself (status 130).
        if (interrupted && entry.reason.find("interrupted") == std::string::npos)
            entry.reason += "; the run was interrupted";
        ++result_.notConverted;
        lines_.NotConverted(archive.path, entry.reason, true);
        Report(place, entry, outcome->reported && ReportLine(entry) == jobLine);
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
    Report(place, entry, outcome->reported);
}

void Tally::TakeRest() { LogSkipped(logFrom_); }

void Tally::Started() {
    const std::time_t now = std::time(nullptr);
    result_.times.start = TimeOfDay();
    startIso_ = IsoTime(now);
}

void Tally::Ended() {
    const std::time_t now = std::time(nullptr);
    result_.times.end = TimeOfDay();
    endIso_ = IsoTime(now);
}

void Tally::FinishReport(const std::string& failure) {
    if (!report_.IsOpen()) return;
    int notTried = 0;
    for (std::size_t i = 0; i < reportLines_.size(); ++i) {
        if (!reportLines_[i].empty()) continue;
        ReportEntry left = EntryAt(i);
        left.status = "not tried";
        ++notTried;
        Report(i, left);
    }
    // Sorted by archive: a dead run's lines that this run took over come
    // first where this run has no line of its own for their archive.
    std::vector<std::pair<std::string, std::string>> sorted;
    std::set<std::string> listed;
    for (const ListedArchive& a : listing_.archives) listed.insert(a.path);
    for (const TakenOverLine& old : report_.TakenOver())
        if (!listed.count(old.archive)) sorted.emplace_back(old.archive, old.line);
    for (std::size_t i = 0; i < reportLines_.size(); ++i)
        sorted.emplace_back(listing_.archives[i].path, reportLines_[i]);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A dead run may have left more than one line for an archive: the last stands.
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (i + 1 == sorted.size() || sorted[i + 1].first != sorted[i].first) lines.push_back(sorted[i].second);
    ReportSummary s;
    s.total = result_.totals.total;
    s.converted = result_.totals.converted;
    s.notConverted = result_.notConverted;
    s.notTried = notTried;
    s.skipped = result_.totals.skipped;
    s.bytesIn = result_.totals.originalBytes;
    s.bytesOut = result_.totals.newBytes;
    s.seconds = result_.totals.seconds;
    s.start = startIso_.empty() ? IsoTime(std::time(nullptr)) : startIso_;
    s.end = endIso_.empty() ? IsoTime(std::time(nullptr)) : endIso_;
    s.interrupted = result_.interrupted;
    s.failure = failure;
    if (int err = report_.Finish(lines, s))
        throw Failure("the report " + paths_.Resolve(options_.report) + " could not be written: " + std::strerror(err));
}

}  // namespace portivo
