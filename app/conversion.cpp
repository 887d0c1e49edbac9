#include "app/conversion.h"

#include "app/verify.h"
#include "app/shard.h"
#include "platform/commands.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/job_pool.h"
#include "platform/std_streams.h"
#include "terminal/console.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <type_traits>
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

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind != FileKind::Missing && a.device == b.device && a.inode == b.inode;
}

// What a job sends back, each record led by its kind.
constexpr char kReasonRecord = 'R';   // why its archive was not converted
constexpr char kWrittenRecord = 'W';  // the identity of the target it wrote
constexpr char kLogRecord = 'E';      // the errno value of a log write that failed

static_assert(std::is_trivially_copyable_v<FileIdentity>);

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
            EmptyDirectory(dir_, failed);
        } catch (...) {
        }
    }
    void Disarm() { dir_.clear(); }

private:
    std::string dir_;
};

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

std::string ConversionRun::Resolve(const std::string& path) const {
    // Relative paths mean the directory the run started in, as the file
    // windows show them, not the work directory the run stands in.
    if (path.empty() || path[0] == '/') return path;
    return Join(savedDirectory_, path);
}

void ConversionRun::Print(const std::string& line) { context_.Log().PrintLine(line); }

void ConversionRun::NotConverted(const std::string& name, const std::string& why) {
    std::string msg = name + " was not converted: " + why;
    if (report_) {
        // In a job: the run counts it; a job on the terminal still says so
        // at once, in its place in the log.
        report_->Send(kReasonRecord + msg);
        if (!captured_ && !relayed_) WriteErrorLine(msg);
        return;
    }
    ++notConverted_;
    reasons_.push_back("portivo: " + msg);
    if (progress_) progress_->Erase();
    WriteErrorLine(msg);
}

void ConversionRun::ConvertInJob(const Archive& archive, const std::string& jobDir, TaskReport& report) {
    report_ = &report;
    const std::size_t before = written_.size();
    ConvertArchive(jobDir, archive.name, *archive.entry);
    for (std::size_t i = before; i < written_.size(); ++i) {
        const Written& w = written_[i];
        report.Send(kWrittenRecord + std::string(reinterpret_cast<const char*>(&w.target), sizeof w.target) + w.from);
    }
    if (int err = context_.Log().WriteError()) report.Send(kLogRecord + std::to_string(err));
}

void ConversionRun::TakeOutcome(const Archive& archive, const JobOutcome& outcome) {
    if (captured_) context_.Log().WriteLog(outcome.output);
    bool reasoned = false;
    for (const std::string& record : outcome.records) {
        const std::string bytes = record.substr(1);
        if (record[0] == kReasonRecord) {
            ++notConverted_;
            reasons_.push_back("portivo: " + bytes);
            if (captured_ || relayed_) {
                if (progress_) progress_->Erase();
                WriteErrorLine(bytes);
            }
            reasoned = true;
        } else if (record[0] == kWrittenRecord && bytes.size() >= sizeof(FileIdentity)) {
            Written w;
            std::memcpy(&w.target, bytes.data(), sizeof w.target);
            w.from = bytes.substr(sizeof w.target);
            ++totals_.converted;
            totals_.originalBytes += archive.size;
            totals_.newBytes += w.target.size;
            written_.push_back(std::move(w));
        } else if (record[0] == kLogRecord) {
            context_.Log().NoteWriteError(std::stoi(bytes));
        }
    }
    // A job killed before it could say so.
    if (!outcome.ended && outcome.failure.empty() && !reasoned) NotConverted(archive.name, "the run was interrupted");
}

std::string ConversionRun::WorkName() const {
    // Shards that share one current directory each work in their own.
    const Shard& shard = options_.shard;
    const std::string& work = settings_.values[kWorkDirectory];
    return shard.n > 1 ? work + "." + std::to_string(shard.k) : work;
}

void ConversionRun::CheckWorkDirectory() {
    const std::string& configured = settings_.values[kWorkDirectory];
    if (!IsPlainName(configured))
        throw Failure("the work directory \"" + configured + "\" must be one plain name below the current directory");
    const std::string work = WorkName();
    FileIdentity id;
    int err = IdentifyFile(work, id);
    if (err != 0) throw Failure("the work directory " + workDir_ + " cannot be examined: " + std::strerror(err));
    if (id.kind == FileKind::Missing) return;  // the run makes it
    if (id.kind != FileKind::Directory)
        throw Failure("the work directory " + workDir_ + " exists and is not a directory");
    std::vector<std::string> names;
    if (ListDirectory(work, names) != 0 || !names.empty())
        throw Failure("the work directory " + workDir_ + " is not empty; nothing was touched");
}

void ConversionRun::EmptyWorkDirectory(const std::string& workDir) {
    std::string failed;
    if (int err = EmptyDirectory(workDir, failed))
        throw Failure("cannot delete " + failed + ": " + std::strerror(err));
}

int ConversionRun::Run() {
    FileServices& files = context_.Files();
    const std::string work = WorkName();
    context_.SaveScreen();
    context_.EnterPlain();
    context_.Log().ClearScreen();
    int length = 0;
    files.GetCurrentDir(savedDirectory_, length);
    if (length == 0) throw Failure("cannot read the current directory");
    workDir_ = Join(savedDirectory_, work);
    CheckWorkDirectory();

    int status = 0;
    files.MakeDir(work, status);
    files.ChangeDir(work, status);
    if (status != 0) throw Failure("cannot change into the work directory " + workDir_);
    WorkDirCleanup cleanup(workDir_);

    InterruptGuard interrupts;
    interrupts_ = &interrupts;
    mask_ = Resolve(settings_.values[kInputPath]);
    // The listing is taken whole first: new archives that land in the input
    // directory must not be found and converted again.
    std::vector<Archive> archives;
    std::vector<std::string> keys;  // archives that make one target share one
    const Shard shard = options_.shard;
    for (files.FindFirstEntry(mask_, 0, status); status == 0; files.FindNextEntry(status)) {
        std::string name;
        int len = 0;
        files.GetEntryName(name, len);
        const ExtractorEntry* entry = FindExtractor(settings_.table, name);
        if (!entry) continue;
        std::string target = name.substr(0, name.size() - entry->extension.size()) + settings_.values[kNewExtension];
        if (ShardOf(target, shard.n) != shard.k) continue;
        // Names that differ in case only may be one file; waiting costs
        // little where they are not.
        UpperCaseText(target);
        FileIdentity id;
        IdentifyFile(DirectoryPart(mask_) + name, id);
        archives.push_back({std::move(name), entry, id.size});
        keys.push_back(std::move(target));
    }
    times_.start = TimeOfDay();
    const auto started = std::chrono::steady_clock::now();
    totals_ = RunTotals {};
    totals_.total = static_cast<int>(archives.size());
    std::uint64_t bytes = 0;
    for (const Archive& a : archives) bytes += a.size;
    written_.clear();
    JobPool pool(options_.jobs > 0 ? options_.jobs : ProcessorCount(), workDir_, interrupts);
    captured_ = pool.Captures();
    // With the log on the terminal the log is the progress. It names the
    // first archive in listing order that is not done yet.
    const bool showProgress = !context_.Interactive() && IsTerminal(kStderrFd) && !IsTerminal(kStdoutFd);
    ProgressLine progress(kStderrFd, showProgress, totals_.total, bytes);
    progress_ = &progress;
    relayed_ = showProgress && !captured_;
    if (!archives.empty()) progress.Begin(1, archives[0].name);
    const std::string failure = pool.Run(
        keys, [&](std::size_t i, const std::string& jobDir, TaskReport& report) { ConvertInJob(archives[i], jobDir, report); },
        [&](std::size_t i, const JobOutcome& outcome) {
            TakeOutcome(archives[i], outcome);
            progress.Done(archives[i].size);
            if (i + 1 < archives.size()) progress.Begin(static_cast<int>(i) + 2, archives[i + 1].name);
        });
    progress_ = nullptr;
    relayed_ = false;
    totals_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!failure.empty()) throw Failure(failure);
    std::vector<std::string> left;
    if (ListDirectory(workDir_, left) != 0 || !left.empty()) EmptyWorkDirectory(workDir_);  // after a stop
    times_.end = TimeOfDay();
    if (notConverted_ > 0 && context_.Interactive()) {
        // The screen comes back at once: the reasons would be gone unread.
        context_.Log().ClearScreen();
        for (const std::string& reason : reasons_) Print(reason);
        Print("");
        // A hang-up or SIGTERM ends the program after the run: nobody is
        // left to press Enter, or the signal asked not to wait for it.
        const int sig = interrupts.Pending();
        if (sig != SIGHUP && sig != SIGTERM) {
            Print("portivo: " + std::to_string(notConverted_) +
                  (notConverted_ == 1 ? " archive was" : " archives were") + " not converted (see above). Press Enter.");
            context_.WaitForEnter();
        }
    }

    files.ChangeDir(savedDirectory_, status);
    cleanup.Disarm();
    files.RemoveDir(work, status);
    context_.RestoreScreen();
    context_.EnterFullScreen();
    interrupted_ = interrupts.Pending();
    interrupts_ = nullptr;
    return notConverted_;
}

int ConversionRun::RunStep(const std::string& line, int& exitStatus) {
    CommandOptions options;
    options.ignoreInterrupts = false;  // the user's Ctrl+C stops the run, whatever the archiver makes of it
    options.endLeftovers = true;
    // Captured jobs keep their commands' messages in their blocks.
    if (progress_ && !captured_) options.errorFd = progress_->ErrorFd();
    exitStatus = 0;
    int err = RunCommand(line, options, exitStatus);
    // A child that died of the user's interrupt stops the whole run.
    if (err == 0 && (exitStatus == 128 + SIGINT || exitStatus == 128 + SIGQUIT)) interrupts_->Note(SIGINT);
    return err;
}

void ConversionRun::ConvertArchive(const std::string& workDir, const std::string& name, const ExtractorEntry& entry) {
    FileServices& files = context_.Files();
    const ConfigLines& cfg = settings_.values;
    int status = 0;

    std::vector<std::string> left;
    if (ListDirectory(workDir, left) != 0 || !left.empty())
        throw Failure("the work directory " + workDir + " is not empty before " + name);

    const std::string base = name.substr(0, name.size() - entry.extension.size());
    const std::string newName = base + cfg[kNewExtension];
    const std::string newArchive = Join(workDir, newName);
    const std::string target = Resolve(cfg[kOutputPath]) + "/" + newName;
    FileIdentity targetBefore;
    IdentifyFile(target, targetBefore);
    for (const Written& w : written_) {
        if (SameFile(w.target, targetBefore)) {
            NotConverted(name, "its new archive " + target + " was already made from " + w.from + " in this run");
            return;
        }
    }

    context_.Log().ClearScreen();
    const std::string source = DirectoryPart(mask_) + name;
    const std::string workCopy = Join(workDir, name);
    Print("");
    Print("Copying file from " + source + " to " + workCopy);
    Print("");
    files.CopyFileKeepDate(source, workCopy, status);
    FileIdentity copy;
    if (status == 0) IdentifyFile(workCopy, copy);
    bool converted = true;
    auto fail = [&](const std::string& why) {
        converted = false;
        NotConverted(name, why);
    };
    auto stopped = [&] {
        if (converted && interrupts_->Pending()) fail("the run was interrupted");
        return !converted;
    };
    if (status != 0 || copy.kind != FileKind::Regular) fail("it could not be copied into the work directory");
    std::optional<ConversionCheck> check;
    std::string why;
    if (options_.verify && !stopped()) {
        check.emplace(name, source, workDir);
        if (!check->ReadOriginal(workCopy, why)) fail(why);
    }

    if (!stopped()) {
        Print("Now we will extract all files from " + name);
        const std::string extract = entry.command + " " + QuoteName(name);
        Print("");
        Print(extract);
        Print("");
        int rc = 0;
        if (int err = RunStep(extract, rc)) throw Failure("cannot run " + extract + ": " + std::strerror(err));
        if (rc != 0) fail("the extraction command ended with status " + std::to_string(rc));
    }
    std::vector<std::string> names;
    if (!stopped()) {
        // An archive may set the mode of its own "." on the work directory.
        MakeDirectoryUsable(workDir);
        FileIdentity now;
        IdentifyFile(workCopy, now);
        if (!(now == copy))
            fail("an entry named " + name + " replaced the archive's copy in the work directory");
        else if (ListDirectory(workDir, names) != 0 || names.size() <= 1)
            fail("nothing was extracted");
    }
    if (!stopped()) {
        Print("");
        Print("Now we will delete the original file " + name);
        Print("");
        files.DeleteFile(workCopy, status);
        std::string link, to;
        FileIdentity clash;
        IdentifyFile(newArchive, clash);
        if (status != 0)
            fail("its copy in the work directory could not be deleted");
        else if (int err = FindLinkLeadingOutside(workDir, link, to))
            fail("the extracted files cannot be examined: " + std::string(std::strerror(err)));
        else if (!link.empty())
            fail("the link " + link + " leads outside the work directory (to " + to + ")");
        else if (clash.kind != FileKind::Missing)
            fail("an entry is named like the new archive " + newName);
        else if (check && !check->ReadExtracted(why))
            fail(why);
    }
    if (!stopped()) {
        Print("Now we will archive all files in the subdir");
        names.erase(std::remove(names.begin(), names.end(), name), names.end());
        std::sort(names.begin(), names.end());
        const std::string command = cfg[kArchiveCommand] + " " + QuoteName(newName);
        std::string archive = command;
        for (const std::string& n : names) archive += " " + QuoteName(n);
        Print("");
        Print(archive);
        Print("");
        int rc = 0;
        int err = RunStep(archive, rc);
        if (err == E2BIG && command.size() < CommandLineLimit())
            fail("the archive command line is too long for the system (" + std::to_string(names.size()) +
                 " names at the top level)");
        else if (err != 0)
            throw Failure("cannot run " + archive + ": " + std::strerror(err));
        else if (rc != 0)
            fail("the archive command ended with status " + std::to_string(rc));
    }
    if (!stopped()) {
        FileIdentity made;
        IdentifyFile(newArchive, made);
        if (made.kind != FileKind::Regular) fail("the archive command made no regular file " + newName);
    }
    if (check && !stopped()) {
        Print("");
        Print(check->Announcement(newName));
        std::string line;
        if (check->CheckNewArchive(newArchive, newName, line, why))
            Print(line);
        else
            fail(why);
    }
    if (!stopped()) {
        Print("");
        Print("Now copy " + newArchive + " to " + target);
        Print("");
        files.CopyFileKeepDate(newArchive, target, status);
        if (status != 0) fail("the new archive could not be copied to " + target);
        FileIdentity written;
        IdentifyFile(target, written);
        if (converted) written_.push_back({written, name});
    }
    Print("Now delete all the files in the $work$ directory");
    EmptyWorkDirectory(workDir);
}

}  // namespace portivo
