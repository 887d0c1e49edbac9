#include "convert/conversion.h"

#include "convert/archive_road.h"
#include "convert/json_report.h"
#include "convert/listing.h"
#include "convert/outcome.h"
#include "platform/fs/failure.h"
#include "platform/io/error_line.h"
#include "platform/proc/sandbox.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/replace_file.h"
#include "platform/text/text.h"
#include "platform/proc/interrupts.h"
#include "platform/proc/job_pool.h"
#include "platform/proc/this_process.h"
#include "platform/fs/proof.h"
#include "platform/fs/file_times.h"
#include "platform/fs/directories.h"
#include "platform/proc/run_lock.h"
#include "platform/io/std_streams.h"
#include "platform/fs/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace portivo {

namespace {

bool EndsWithIgnoringCase(const std::string& name, const std::string& ext) {
    if (ext.empty() || name.size() <= ext.size()) return false;
    std::string tail = name.substr(name.size() - ext.size());
    std::string want = ext;
    UpperCaseText(tail);
    UpperCaseText(want);
    return tail == want;
}

std::string TimeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    return text;
}

std::string Join(const std::string& dir, const std::string& name) {
    return (!dir.empty() && dir.back() == '/') ? dir + name : dir + "/" + name;
}

// What the lock file beside the work directory says of the run that holds
// it: enough for the next run to tell what a dead one left.
struct LockRecord {
    long pid = 0;
    int jobs = 0;
    FileIdentity work;  // the work directory it made or found
};

std::string FormatRecord(const LockRecord& r) {
    return "pid " + std::to_string(r.pid) + "\njobs " + std::to_string(r.jobs) + "\nwork " +
           std::to_string(r.work.device) + " " + std::to_string(r.work.inode) + "\n";
}

std::optional<LockRecord> ParseRecord(const std::string& text) {
    std::istringstream in(text);
    LockRecord r;
    std::string pid, jobs, work;
    if (!(in >> pid >> r.pid >> jobs >> r.jobs >> work >> r.work.device >> r.work.inode)) return std::nullopt;
    if (pid != "pid" || jobs != "jobs" || work != "work" || r.jobs < 1) return std::nullopt;
    return r;
}

// A run's job directories are 1 .. jobs below the work directory; with one
// job the work directory is the job's own and may hold anything.
bool ShapedLikeJobs(const std::string& workDir, const std::vector<std::string>& names, int jobs, std::string& odd) {
    if (jobs == 1) return true;
    for (const std::string& name : names) {
        FileIdentity id;
        bool number = !name.empty() && name.size() < 6 && name[0] != '0' &&
                      name.find_first_not_of("0123456789") == std::string::npos;
        if (!number || std::stoi(name) > jobs || IdentifyFile(Join(workDir, name), id) != 0 ||
            id.kind != FileKind::Directory) {
            odd = name;
            return false;
        }
    }
    return true;
}

// Armed while the work directory may hold the run's files: a run that
// unwinds leaves it empty, so that the next run can start. Best effort, as
// the failure report comes regardless.
class WorkDirCleanup {
public:
    explicit WorkDirCleanup(std::string dir) : dir_(std::move(dir)) {}
    WorkDirCleanup(const WorkDirCleanup&) = delete;
    WorkDirCleanup& operator=(const WorkDirCleanup&) = delete;
    ~WorkDirCleanup() {
        if (dir_.empty()) return;
        std::string failed;
        try {
            (void)EmptyDirectory(dir_, failed);  // unwinding already: nothing more to report
        } catch (...) {
        }
    }
    void Disarm() { dir_.clear(); }

private:
    std::string dir_;
};

// The run as a whole: the listing, the jobs, the tally. It lives in this
// process only; each archive's road runs in a job's.
class ConversionRun {
public:
    ConversionRun(RunContext& context, const Settings& settings, const RunOptions& options)
        : context_(context), settings_(settings), options_(options) {}

    RunResult Run();

private:
    std::string WorkName() const;
    // Before anything is touched: the input and output directories are there
    // and the output directory takes files.
    void CheckDirectories();
    void TakeLock();
    void CheckWorkDirectory(const std::optional<LockRecord>& last);
    // Temporary files of copies that a dead run left in the output directory.
    void RemoveDeadTemporaries();
    void OpenReport();
    // For the archives before upTo that have no line in the report yet:
    // skipped or not tried.
    void CatchUp(std::size_t upTo);
    // The log's lines for the skipped archives from place on, up to the
    // next that is not skipped.
    void LogSkipped(std::size_t place);
    // The line of the archive at this place in the listing, after CatchUp.
    void Report(std::size_t at, const ReportEntry& entry);
    ListingRequest Request() const;
    // With skipExisting: which archives' targets are there.
    void MarkSkipped();
    RunResult DryRun();
    void FinishReport(const std::string& failure);
    // A line for the log and standard error both.
    void Say(const std::string& line);
    // Where the run stands, its checks, its lock and its report.
    void Start();
    void EnterWorkDirectory();
    void LeaveWorkDirectory();
    // The archives' roads in the job pool; the failure that ends the run, or "".
    std::string RunJobs(const std::vector<ListedArchive>& archives, const std::vector<std::string>& keys,
                        InterruptGuard& interrupts);
    // At the full-screen terminal, before its screen comes back.
    void ShowReasons(int signal);
    // The listing, its reasons and counts; the archives that are to run.
    std::vector<ListedArchive> TakeListing();
    // A stopped job can leave its files behind.
    void EmptyAfterAStop();
    std::string Resolve(const std::string& path) const;
    std::vector<std::string> Keys() const;
    // With recursive and keepDate: the output tree's directories that the
    // run may make, and, after it, their input directories' times on them.
    std::vector<std::string> DirectoriesToMake() const;
    void KeepDirectoryDates(const std::vector<std::string>& made);
    RoadInputs InputsFor(const ListedArchive& archive, const std::string& jobDir) const;
    // Back in this process, in listing order: what the job found.
    void TakeOutcome(std::size_t task, const JobOutcome& job, ProgressLine& progress);
    void Refused(const std::string& reason);
    void Print(const std::string& line) { context_.Log().PrintLine(line); }

    RunContext& context_;
    const Settings& settings_;
    const RunOptions& options_;
    std::string savedDirectory_;  // where the run started
    std::string workDir_;         // absolute
    std::string mask_;            // the input mask, absolute
    std::string outputDir_;       // absolute
    RunListing listing_;
    bool captured_ = false;       // with more than one job, their output is kept for the log
    bool relayed_ = false;        // the jobs' messages reach the terminal through the progress line
    std::vector<std::string> reasons_;
    std::vector<WrittenTarget> written_;
    RunResult result_;
    bool confine_ = false;  // the commands run under the sandbox
    RunLock lock_;
    int jobs_ = 1;
    // Reasons go into the log too, unless standard error is the log's own terminal.
    bool logReasons_ = true;
    JsonReport report_;
    std::size_t reported_ = 0;  // the archives before this one have their line
    std::vector<bool> skipped_;       // by place in the listing
    std::vector<std::size_t> places_;  // each task's place in the listing
    std::size_t logFrom_ = 0;          // the skipped archives before it are in the log
    int notTried_ = 0;
    const InterruptGuard* interrupts_ = nullptr;  // while the jobs run
};

std::string ConversionRun::Resolve(const std::string& path) const {
    // Relative paths mean the directory the run started in, as the file
    // windows show them, not the work directory the run stands in.
    if (path.empty() || path[0] == '/') return path;
    return Join(savedDirectory_, path);
}

std::string ConversionRun::WorkName() const {
    // Shards that share one current directory each work in their own.
    const Shard& shard = options_.shard;
    const std::string& work = settings_.values[kWorkDirectory];
    return shard.n > 1 ? work + "." + std::to_string(shard.k) : work;
}

void ConversionRun::CheckDirectories() {
    std::string inputDir = DirectoryPart(mask_).empty() ? savedDirectory_ : DirectoryPart(mask_);
    if (inputDir.size() > 1 && inputDir.back() == '/') inputDir.pop_back();
    if (int err = CheckDirectory(inputDir, false)) {
        if (err == ENOENT) throw RunRefused("the input directory " + inputDir + " does not exist");
        if (err == ENOTDIR) throw RunRefused("the input directory " + inputDir + " is not a directory");
        throw RunRefused("the input directory " + inputDir + " cannot be read: " + std::strerror(err));
    }
    if (int err = CheckDirectory(outputDir_, true)) {
        if (err == ENOENT) throw RunRefused("the output directory " + outputDir_ + " does not exist");
        if (err == ENOTDIR) throw RunRefused("the output directory " + outputDir_ + " is not a directory");
        throw RunRefused("the output directory " + outputDir_ + " cannot be written: " + std::strerror(err));
    }
}

void ConversionRun::TakeLock() {
    const std::string& configured = settings_.values[kWorkDirectory];
    if (!IsPlainName(configured))
        throw Failure("the work directory \"" + configured + "\" must be one plain name below the current directory");
    FileIdentity id;
    if (int err = IdentifyFile(WorkName(), id))
        throw Failure("the work directory " + workDir_ + " cannot be examined: " + std::strerror(err));
    if (id.kind != FileKind::Missing && id.kind != FileKind::Directory)
        throw Failure("the work directory " + workDir_ + " exists and is not a directory");
    // Beside the work directory, whose contents are the jobs'; hidden, so
    // no mask of the input finds it.
    const std::string path = Join(savedDirectory_, "." + WorkName() + ".lock");
    std::string record;
    if (int err = lock_.Take(path, record)) {
        if (err == EWOULDBLOCK) {
            const std::optional<LockRecord> holder = ParseRecord(record);
            throw RunRefused(workDir_ + " is in use by another portivo run, pid " +
                             (holder ? std::to_string(holder->pid) : std::string("unknown")));
        }
        throw Failure("the work directory's lock " + path + " cannot be taken: " + std::strerror(err));
    }
    try {
        CheckWorkDirectory(ParseRecord(record));
    } catch (...) {
        // Refused with nothing touched: a lock file this run made goes too.
        if (lock_.Made()) lock_.Release();
        throw;
    }
}

void ConversionRun::CheckWorkDirectory(const std::optional<LockRecord>& last) {
    FileIdentity id;
    if (int err = IdentifyFile(WorkName(), id))
        throw Failure("the work directory " + workDir_ + " cannot be examined: " + std::strerror(err));
    if (id.kind == FileKind::Missing) return;  // the run makes it
    if (id.kind != FileKind::Directory)
        throw Failure("the work directory " + workDir_ + " exists and is not a directory");
    std::vector<std::string> names;
    if (int err = ListDirectory(WorkName(), names))
        throw Failure("the work directory " + workDir_ + " cannot be examined: " + std::strerror(err));
    if (names.empty()) return;
    // Not empty and not locked: a run died in it, if the lock's record says
    // a run worked in this very directory and it holds only what that run's
    // jobs make.
    if (!last || last->work.device != id.device || last->work.inode != id.inode)
        throw Failure("the work directory " + workDir_ + " is not empty; nothing was touched");
    std::string odd;
    if (!ShapedLikeJobs(WorkName(), names, last->jobs, odd))
        throw Failure("the work directory " + workDir_ + " holds " + odd +
                      ", which no run leaves there; nothing was touched");
    std::string failed;
    if (int err = EmptyDirectory(WorkName(), failed))
        throw Failure("cannot delete " + failed + ": " + std::strerror(err));
    Say("the work directory " + workDir_ + " was left by a run that ended before it could empty it (pid " +
        std::to_string(last->pid) + "); emptied it");
}

void ConversionRun::RemoveDeadTemporaries() {
    std::vector<std::string> removed;
    if (int err = portivo::RemoveDeadTemporaries(outputDir_, removed))
        throw Failure("cannot remove a temporary file in " + outputDir_ + ": " + std::strerror(err));
    if (removed.empty()) return;
    const std::size_t n = removed.size();
    Say("removed " + std::to_string(n) + (n == 1 ? " temporary file" : " temporary files") +
        " of a copy that a run which ended before it could finish left in " + outputDir_);
}

void ConversionRun::Say(const std::string& line) {
    if (logReasons_) Print(line);
    WriteErrorLine(line);
}

void ConversionRun::OpenReport() {
    if (options_.report.empty()) return;
    const std::string path = Resolve(options_.report);
    if (int err = report_.Open(path))
        throw RunRefused("the report " + path + " cannot be written: " + std::strerror(err));
}

void ConversionRun::CatchUp(std::size_t upTo) {
    const std::vector<ListedArchive>& archives = listing_.archives;
    for (; reported_ < upTo && reported_ < archives.size(); ++reported_) {
        const ListedArchive& a = archives[reported_];
        ReportEntry left;
        left.archive = a.path;
        left.target = TargetPath(outputDir_, a);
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

void ConversionRun::LogSkipped(std::size_t place) {
    const std::vector<ListedArchive>& archives = listing_.archives;
    for (; place < archives.size() && skipped_[place]; ++place)
        Print(archives[place].path + ": " + TargetPath(outputDir_, archives[place]) + " exists, skipped");
}

void ConversionRun::Report(std::size_t at, const ReportEntry& entry) {
    CatchUp(at);
    if (report_.IsOpen() && at < listing_.archives.size()) report_.Add(entry);
    reported_ = std::max(reported_, at + 1);
}

void ConversionRun::FinishReport(const std::string& failure) {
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
        throw Failure("the report " + Resolve(options_.report) + " could not be written: " + std::strerror(err));
}

std::vector<std::string> ConversionRun::Keys() const {
    // Archives that make one target share one key. Names that differ in case
    // only may be one file; waiting costs little where they are not.
    std::vector<std::string> keys;
    keys.reserve(places_.size());
    for (std::size_t place : places_) {
        std::string key = listing_.archives[place].target;
        UpperCaseText(key);
        keys.push_back(std::move(key));
    }
    return keys;
}

ListingRequest ConversionRun::Request() const {
    ListingRequest request;
    request.mask = mask_;
    request.outputDir = outputDir_;
    request.newExtension = settings_.values[kNewExtension];
    request.table = &settings_.table;
    request.shard = options_.shard;
    request.recursive = options_.recursive;
    request.workRoot = savedDirectory_;
    request.workName = settings_.values[kWorkDirectory];
    return request;
}

void ConversionRun::MarkSkipped() {
    const std::vector<ListedArchive>& archives = listing_.archives;
    skipped_.assign(archives.size(), false);
    places_.clear();
    for (std::size_t i = 0; i < archives.size(); ++i) {
        FileIdentity id;
        // Targets are only ever renamed into place whole: one that is there
        // is a finished one. One that cannot be looked at is tried, and its
        // road says why.
        if (options_.skipExisting && IdentifyFile(TargetPath(outputDir_, archives[i]), id) == 0 &&
            id.kind != FileKind::Missing) {
            skipped_[i] = true;
            ++result_.totals.skipped;
        } else {
            places_.push_back(i);
        }
    }
}

std::vector<std::string> ConversionRun::DirectoriesToMake() const {
    std::vector<std::string> missing;
    if (!options_.keepDate) return missing;
    for (const std::string& dir : listing_.directories) {
        FileIdentity id;
        if (IdentifyFile(outputDir_ + "/" + dir, id) == 0 && id.kind == FileKind::Missing) missing.push_back(dir);
    }
    return missing;
}

void ConversionRun::KeepDirectoryDates(const std::vector<std::string>& made) {
    for (const std::string& dir : made) {
        FileIdentity in, out;
        if (IdentifyFile(listing_.inputDir + dir, in) != 0 || in.kind != FileKind::Directory) continue;
        if (IdentifyFile(outputDir_ + "/" + dir, out) != 0 || out.kind != FileKind::Directory) continue;
        if (int err = SetModificationTime(outputDir_ + "/" + dir, in.mtimeNs))
            WriteErrorLine("the directory " + outputDir_ + "/" + dir + " could not be given its date: " + std::strerror(err));
    }
}

RoadInputs ConversionRun::InputsFor(const ListedArchive& archive, const std::string& jobDir) const {
    const ConfigLines& cfg = settings_.values;
    RoadInputs in;
    in.name = archive.Name();
    in.source = archive.source;
    in.size = archive.size;
    in.entry = archive.entry;
    in.workDir = jobDir;
    in.newName = archive.newName;
    in.target = TargetPath(outputDir_, archive);
    in.outputDir = outputDir_;
    in.targetDir = archive.Directory();
    in.archiveCommand = cfg[kArchiveCommand];
    in.table = &settings_.table;
    in.verify = options_.verify;
    in.confine = confine_;
    in.limitTime = options_.limitTime;
    in.limitMemory = options_.limitMemory;
    in.keepDate = options_.keepDate;
    in.removeOriginal = options_.removeOriginals && options_.verify;
    return in;
}

void ConversionRun::Refused(const std::string& reason) {
    ++result_.notConverted;
    reasons_.push_back("portivo: " + reason);
}

void ConversionRun::TakeOutcome(std::size_t task, const JobOutcome& job, ProgressLine& progress) {
    const std::size_t place = places_[task];
    const ListedArchive& archive = listing_.archives[place];
    CatchUp(place);
    logFrom_ = place + 1;  // its job logged the skipped ones before it
    if (captured_) progress.Above([&] { context_.Log().WriteLog(job.output); });
    ReportEntry entry;
    entry.archive = archive.path;
    entry.target = TargetPath(outputDir_, archive);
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
        const std::string msg = archive.path + " was not converted: " + entry.reason;
        Refused(msg);
        if (logReasons_) Print(msg);
        progress.Erase();
        WriteErrorLine(msg);
        Report(place, entry);
        return;
    }
    entry.reason = outcome->reason;
    entry.seconds = static_cast<double>(outcome->microseconds) / 1e6;
    if (options_.verify) entry.verified = outcome->verified;
    if (outcome->logWriteError) context_.Log().NoteWriteError(outcome->logWriteError);
    if (!outcome->converted) {
        // Its commands may have died of the interruption itself (status 130).
        if (interrupts_ && interrupts_->Pending() && entry.reason.find("interrupted") == std::string::npos)
            entry.reason += "; the run was interrupted";
        const std::string msg = archive.path + " was not converted: " + entry.reason;
        Refused(msg);
        // A job on the terminal said so itself, in its place in the log.
        if (captured_ || relayed_) {
            progress.Erase();
            WriteErrorLine(msg);
        }
        Report(place, entry);
        return;
    }
    ++result_.totals.converted;
    if (outcome->originalRemoved) ++result_.totals.removed;
    if (!outcome->notRemoved.empty()) {
        const std::string msg = archive.path + " was converted; its original stays: " + outcome->notRemoved;
        ++result_.notRemoved;
        reasons_.push_back("portivo: " + msg);
        progress.Erase();
        WriteErrorLine(msg);
    }
    result_.totals.originalBytes += outcome->bytesIn;
    result_.totals.newBytes += outcome->bytesOut;
    written_.push_back({outcome->target, archive.path});
    entry.status = "converted";
    entry.bytesOut = outcome->bytesOut;
    entry.originalRemoved = outcome->originalRemoved;
    Report(place, entry);
}

void ConversionRun::Start() {
    FileServices& files = context_.Files();
    int length = 0;
    files.GetCurrentDir(savedDirectory_, length);
    if (length == 0) throw Failure("cannot read the current directory");
    workDir_ = Join(savedDirectory_, WorkName());
    mask_ = Resolve(settings_.values[kInputPath]);
    outputDir_ = Resolve(settings_.values[kOutputPath]);
    jobs_ = options_.jobs > 0 ? options_.jobs : ProcessorCount();
    // On the terminal both show, the same line twice in a row.
    logReasons_ = !(IsTerminal(kStdoutFd) && SameOpenFile(kStdoutFd, kStderrFd));
    CheckDirectories();
    TakeLock();
    RemoveDeadTemporaries();
    OpenReport();
}

void ConversionRun::EnterWorkDirectory() {
    FileServices& files = context_.Files();
    int status = 0;
    // Nobody else may reach what the archives hold while it is there: a
    // set-uid program of a tar, for one. It may be there, empty.
    if (int err = MakeDirectoryPrivate(WorkName()))
        throw Failure("cannot make the work directory " + workDir_ + " private: " + std::strerror(err));
    // Before any job puts a file into it: the lock names the directory this
    // run works in, for the next run to tell whether it is a dead run's.
    LockRecord record;
    record.pid = ProcessId();
    record.jobs = jobs_;
    if (IdentifyFile(WorkName(), record.work) == 0 && record.work.kind == FileKind::Directory) {
        if (int err = lock_.Write(FormatRecord(record)))
            throw Failure("the work directory's lock cannot be written: " + std::string(std::strerror(err)));
    }
    files.ChangeDir(WorkName(), status);
    if (status != 0) throw Failure("cannot change into the work directory " + workDir_);
}

void ConversionRun::LeaveWorkDirectory() {
    FileServices& files = context_.Files();
    int status = 0;
    files.ChangeDir(savedDirectory_, status);
    if (status != 0) throw Failure("cannot change back into " + savedDirectory_);
    files.RemoveDir(WorkName(), status);  // an empty work directory left behind does no harm
    lock_.Release();
}

std::string ConversionRun::RunJobs(const std::vector<ListedArchive>& archives, const std::vector<std::string>& keys,
                                   InterruptGuard& interrupts) {
    std::uint64_t bytes = 0;
    for (const ListedArchive& a : archives) bytes += a.size;
    JobPool pool(jobs_, workDir_, interrupts);
    captured_ = pool.Captures();
    // With the log on the terminal the log is the progress. It names the
    // first archive in listing order that is not done yet.
    // At the full-screen program's terminal the jobs' blocks come only as
    // each ends: below them the line says what is under way meanwhile.
    const bool showProgress = IsTerminal(kStderrFd) &&
                              (context_.Interactive() ? captured_ : !IsTerminal(kStdoutFd));
    ProgressLine progress(kStderrFd, showProgress, static_cast<int>(archives.size()), bytes);
    relayed_ = showProgress && !captured_;
    interrupts_ = &interrupts;
    // Captured jobs keep their commands' messages in their blocks. A job
    // takes only the descriptor of the progress line, never its thread's
    // state, which the fork does not bring along.
    const int commandErrorFd = captured_ ? -1 : progress.ErrorFd();
    const bool sayAtOnce = !captured_ && !relayed_;
    FileServices& files = context_.Files();
    if (!archives.empty()) progress.Begin(1, archives[0].path);
    std::string failure = pool.Run(
        keys,
        [&](std::size_t i, const std::string& jobDir, TaskReport& report) {
            // In the job's process: the skipped archives before it, in their
            // place in the log, its road, and one record of how it ended.
            LogSkipped(i == 0 ? 0 : places_[i - 1] + 1);
            RoadContext road {context_.Log(), files, interrupts, commandErrorFd, written_};
            const auto begun = std::chrono::steady_clock::now();
            ArchiveOutcome outcome = ConvertArchive(InputsFor(archives[i], jobDir), road);
            outcome.microseconds = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun).count());
            if (!outcome.converted) {
                // In the archive's block of the log, and at once on the terminal.
                const std::string msg = archives[i].path + " was not converted: " + outcome.reason;
                if (logReasons_) context_.Log().PrintLine(msg);
                if (sayAtOnce) WriteErrorLine(msg);
            }
            outcome.logWriteError = context_.Log().WriteError();
            report.Send(EncodeOutcome(outcome));
        },
        [&](std::size_t i, const JobOutcome& job) {
            TakeOutcome(i, job, progress);
            progress.Done(archives[i].size);
            if (i + 1 < archives.size()) progress.Begin(static_cast<int>(i) + 2, archives[i + 1].path);
        });
    interrupts_ = nullptr;
    return failure;
}

void ConversionRun::ShowReasons(int signal) {
    // The screen comes back at once: the reasons would be gone unread.
    context_.Log().ClearScreen();
    for (const std::string& reason : reasons_) Print(reason);
    Print("");
    // A hang-up or SIGTERM ends the program after the run: nobody is left
    // to press Enter, or the signal asked not to wait for it.
    if (signal == SIGHUP || signal == SIGTERM) return;
    const int n = result_.notConverted;
    if (signal != 0) {
        // Interrupted: what was done, what was not, and what was never begun.
        const int converted = result_.totals.converted;
        const int notTried = std::max(result_.totals.total - converted - n - result_.totals.skipped, 0);
        auto count = [](int k, const char* one, const char* many) {
            return std::to_string(k) + (k == 1 ? one : many);
        };
        Print("portivo: the run was interrupted.");
        Print(count(converted, " archive converted, ", " archives converted, ") + std::to_string(n) +
              " not converted, " + std::to_string(notTried) + " not tried (see above). Press Enter.");
        context_.WaitForEnter();
        return;
    }
    if (n == 0) Print("portivo: see above. Press Enter.");
    else Print("portivo: " + std::to_string(n) + (n == 1 ? " archive was" : " archives were") +
               " not converted (see above). Press Enter.");
    context_.WaitForEnter();
}

RunResult ConversionRun::DryRun() {
    FileServices& files = context_.Files();
    int length = 0;
    files.GetCurrentDir(savedDirectory_, length);
    if (length == 0) throw Failure("cannot read the current directory");
    mask_ = Resolve(settings_.values[kInputPath]);
    outputDir_ = Resolve(settings_.values[kOutputPath]);
    CheckDirectories();
    listing_ = ListRun(Request());
    MarkSkipped();
    // One line for each file of the mask, by path, as the run would take them.
    std::vector<std::pair<std::string, std::string>> lines;
    std::map<std::string, std::string> madeBy;  // target -> the archive that makes it
    int converting = 0;
    for (std::size_t i = 0; i < listing_.archives.size(); ++i) {
        const ListedArchive& a = listing_.archives[i];
        const std::string target = TargetPath(outputDir_, a);
        if (skipped_[i]) {
            lines.emplace_back(a.path, "skip " + a.path + ": " + target + " exists");
            continue;
        }
        auto [first, fresh] = madeBy.try_emplace(a.target, a.path);
        if (!fresh) {
            lines.emplace_back(a.path, "refuse " + a.path + ": makes the same target as " + first->second);
            continue;
        }
        ++converting;
        lines.emplace_back(a.path, "convert " + a.path + " -> " + target);
    }
    for (const std::string& path : listing_.withoutExtractorPaths) lines.emplace_back(path, "skip " + path + ": no extractor");
    for (const std::string& dir : listing_.unsearchedPaths) lines.emplace_back(dir, "skip " + dir + ": a directory");
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& line : lines) text += line.second + "\n";
    context_.Log().WriteLog(text);
    WriteErrorLine("would convert " + std::to_string(converting) + " of " + std::to_string(listing_.archives.size()));
    result_.totals.total = static_cast<int>(listing_.archives.size());
    return result_;
}

std::vector<ListedArchive> ConversionRun::TakeListing() {
    listing_ = ListRun(Request());
    MarkSkipped();
    for (const std::string& reason : listing_.reasons) {
        ++result_.unsearched;
        reasons_.push_back("portivo: " + reason);
        WriteErrorLine(reason);
    }
    result_.totals.withoutExtractor = listing_.withoutExtractor;
    result_.totals.unsearchedSubdirectories = listing_.unsearchedSubdirectories;
    result_.totals.removing = options_.removeOriginals && options_.verify;
    std::vector<ListedArchive> archives;  // the tasks, in listing order
    for (std::size_t place : places_) archives.push_back(listing_.archives[place]);
    return archives;
}

void ConversionRun::EmptyAfterAStop() {
    std::vector<std::string> left;
    if (ListDirectory(workDir_, left) == 0 && left.empty()) return;
    std::string failed;
    if (int err = EmptyDirectory(workDir_, failed)) throw Failure("cannot delete " + failed + ": " + std::strerror(err));
}

RunResult ConversionRun::Run() {
    if (options_.dryRun) return DryRun();
    context_.SaveScreen();
    context_.EnterPlain();
    context_.Log().ClearScreen();
    if (!options_.sandbox) {
        Print("portivo: the commands run unconfined: --no-sandbox was given");
    } else {
        const SandboxSupport sandbox = ProbeSandbox();
        confine_ = sandbox.abi > 0;
        if (!confine_) Print("portivo: the commands run unconfined: " + sandbox.reason);
    }
    Start();
    try {
        EnterWorkDirectory();
        WorkDirCleanup cleanup(workDir_);
        InterruptGuard interrupts;
        // The listing is taken whole first: new archives that land in the input
        // directory must not be found and converted again.
        const std::vector<ListedArchive> archives = TakeListing();
        const std::vector<std::string> keys = Keys();
        const std::vector<std::string> made = DirectoriesToMake();
        result_.times.start = TimeOfDay();
        const auto started = std::chrono::steady_clock::now();
        result_.totals.total = static_cast<int>(listing_.archives.size());
        const std::string failure = RunJobs(archives, keys, interrupts);
        // Those after the last archive that ran.
        LogSkipped(logFrom_);
        CatchUp(listing_.archives.size());
        result_.totals.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!failure.empty()) throw Failure(failure);
        KeepDirectoryDates(made);
        EmptyAfterAStop();
        result_.times.end = TimeOfDay();
        result_.interrupted = interrupts.Pending();
        FinishReport("");
        if ((!reasons_.empty() || interrupts.Pending()) && context_.Interactive()) ShowReasons(interrupts.Pending());

        LeaveWorkDirectory();
        cleanup.Disarm();
        result_.interrupted = interrupts.Pending();
    } catch (const Failure& e) {
        // The report tells what ended the run too, with every archive's line.
        try {
            if (report_.IsOpen()) FinishReport(e.what());
        } catch (const Failure&) {
        }
        throw;
    }
    context_.RestoreScreen();
    context_.EnterFullScreen();
    return result_;
}

}  // namespace

const ExtractorEntry* FindExtractor(const ExtractorTable& table, const std::string& name) {
    for (const ExtractorEntry& e : table) {
        if (e.command.empty()) break;
        if (EndsWithIgnoringCase(name, e.extension)) return &e;
    }
    return nullptr;
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

RunResult RunConversion(RunContext& context, const Settings& settings, const RunOptions& options) {
    ConversionRun run(context, settings, options);
    return run.Run();
}

}  // namespace portivo
