#include "convert/archive_road.h"

#include "convert/extraction_table.h"
#include "platform/fs/path.h"
#include "convert/run_context.h"
#include "convert/verify.h"
#include "platform/proc/commands.h"
#include "platform/fs/failure.h"
#include "platform/io/error_line.h"
#include "platform/fs/files.h"
#include "platform/fs/replace_file.h"
#include "platform/proc/interrupts.h"
#include "platform/fs/proof.h"
#include "platform/fs/file_times.h"
#include "platform/fs/directories.h"
#include "platform/proc/sandbox.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <optional>

namespace portivo {

namespace {

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind != FileKind::Missing && a.device == b.device && a.inode == b.inode;
}

std::string Cause(int err) { return std::strerror(err); }

class Road {
public:
    Road(const RoadInputs& in, RoadContext& context)
        : in_(in), cx_(context), workCopy_(path::Join(in.workDir, in.name)), newArchive_(path::Join(in.workDir, in.newName)) {}

    ArchiveOutcome Travel();

private:
    using Step = Refusal (Road::*)();

    Refusal TargetNotMadeYet();
    Refusal CopyIn();
    Refusal ReadOriginal();
    Refusal Extract();
    Refusal Inspect();
    Refusal Archive();
    Refusal Verify();
    Refusal Deliver();
    // After a delivery that verify proved: the original goes, or the
    // outcome says why it stays.
    void RemoveOriginal();
    std::string ProveTarget();
    void Empty();

    void Print(const std::string& line) { cx_.log.PrintLine(line); }
    // Runs one command line: the errno value with which it could not start,
    // else 0 and how it ended.
    int RunStep(const std::string& line, CommandEnd& end);
    // Why a command that started did not succeed, or nothing; what names it
    // ("the extraction command").
    Refusal Ended(const std::string& what, const CommandEnd& end) const;
    // The new archive extracted by the table's own command into a scratch
    // directory of the job, for a new archive libarchive cannot read.
    Refusal ReadBack(std::string& line);

    const RoadInputs& in_;
    RoadContext& cx_;
    const std::string workCopy_;
    const std::string newArchive_;
    FileIdentity original_;          // the original as it was copied
    FileIdentity copy_;              // the work copy as it was made
    int originalMode_ = -1;          // the original's permission bits, for the target
    std::vector<std::string> names_;  // the work directory after the extraction
    std::optional<ConversionCheck> check_;
    ArchiveOutcome outcome_;
};

ArchiveOutcome Road::Travel() {
    outcome_.bytesIn = in_.size;
    std::vector<std::string> left;
    if (ListDirectory(in_.workDir, left) != 0 || !left.empty())
        throw Failure("the work directory " + in_.workDir + " is not empty before " + in_.name);
    // An archive whose target is taken leaves no trace in the log.
    if (Refusal why = TargetNotMadeYet()) {
        outcome_.reason = *why;
        return outcome_;
    }
    cx_.log.ClearScreen();
    Refusal why = CopyIn();
    for (Step step : {&Road::ReadOriginal, &Road::Extract, &Road::Inspect, &Road::Archive, &Road::Verify,
                      &Road::Deliver}) {
        if (why) break;
        if (cx_.interrupts.Pending()) why = "the run was interrupted";
        else why = (this->*step)();
    }
    outcome_.converted = !why;
    if (why) outcome_.reason = *why;
    if (outcome_.converted && cx_.options.RemovesOriginals()) RemoveOriginal();
    Empty();
    return outcome_;
}

Refusal Road::TargetNotMadeYet() {
    FileIdentity before;
    // The check below stands on this look: one that fails cannot pass.
    if (int err = IdentifyFile(in_.target, before))
        return "its new archive " + in_.target + " cannot be examined: " + Cause(err);
    for (const WrittenTarget& w : cx_.written)
        if (SameFile(w.target, before))
            return "its new archive " + in_.target + " was already made from " + w.from + " in this run";
    return {};
}

Refusal Road::CopyIn() {
    Print("");
    Print("Copying file from " + in_.source + " to " + workCopy_);
    Print("");
    FileIdentity original;
    if (IdentifyFile(in_.source, original) == 0 && original.kind == FileKind::Regular)
        originalMode_ = static_cast<int>(original.mode & 0777 & ~CurrentUmask());
    // Opened as it is now, not waited on: the name may have become a FIFO,
    // a device or a link since the listing. Only the job can read its copy.
    FileServices::CopyOptions how;
    how.noLinks = true;
    how.mode = 0600;
    int status = 0;
    if (cx_.options.RemovesOriginals() && IdentifyFile(in_.source, original_) != 0)
        return "it could not be copied into the work directory";
    cx_.files.CopyFileKeepDate(in_.source, workCopy_, status, how);
    if (status == ELOOP) return "it is a symbolic link, which is not followed";
    if (status == EINVAL) return "it is no longer a regular file";
    if (status != 0) return "it could not be copied into the work directory: " + Cause(status);
    if (IdentifyFile(workCopy_, copy_) != 0 || copy_.kind != FileKind::Regular)
        return "it could not be copied into the work directory";
    return {};
}

Refusal Road::ReadOriginal() {
    if (cx_.options.verify) {
        check_.emplace(in_.name, in_.source, in_.workDir);
        return check_->ReadOriginal(workCopy_);
    }
    // Extractors that exit 0 on a cut or changed archive must not get to
    // replace a good target with half of it. A format or a method the
    // reader does not know it cannot judge.
    Listing read = CheckArchive(workCopy_, LimitsOfFileSystem(in_.workDir));
    if (read.status == Listing::Status::Damaged) return "the original archive is damaged: " + read.reason;
    return {};
}

int Road::RunStep(const std::string& line, CommandEnd& end) {
    Print("");
    Print(line);
    Print("");
    CommandOptions options;
    options.ignoreInterrupts = false;  // the user's Ctrl+C stops the run, whatever the archiver makes of it
    options.endLeftovers = true;
    options.errorFd = cx_.commandErrorFd;
    options.confine = cx_.confine;
    options.writable = {in_.workDir, TemporaryDirectory()};
    options.timeLimit = cx_.options.limitTime;
    options.memoryLimit = static_cast<std::uint64_t>(cx_.options.limitMemory);
    int err = RunCommand(line, options, end);
    // A child that died of the user's interrupt stops the whole run.
    if (err == 0 && !end.timedOut && (end.exitStatus == 128 + SIGINT || end.exitStatus == 128 + SIGQUIT))
        cx_.interrupts.Note(SIGINT);
    return err;
}

Refusal Road::Ended(const std::string& what, const CommandEnd& end) const {
    if (end.unconfined) return what + " could not be confined: " + Cause(end.confineError);
    if (end.timedOut) return what + " ran longer than " + std::to_string(cx_.options.limitTime) + " s";
    if (end.exitStatus != 0) return what + " ended with status " + std::to_string(end.exitStatus);
    return {};
}

Refusal Road::Extract() {
    Print("Now we will extract all files from " + in_.name);
    const std::string line = in_.entry->command + " " + QuoteName(in_.name);
    CommandEnd end;
    if (int err = RunStep(line, end)) throw Failure("cannot run " + line + ": " + Cause(err));
    return Ended("the extraction command", end);
}

Refusal Road::Inspect() {
    // An archive may set the mode of its own "." on the work directory:
    // back to the owner's alone.
    if (int err = MakeDirectoryPrivate(in_.workDir)) return "the extracted files cannot be examined: " + Cause(err);
    FileIdentity now;
    if (int err = IdentifyFile(workCopy_, now)) return "the extracted files cannot be examined: " + Cause(err);
    if (!(now == copy_)) return "an entry named " + in_.name + " replaced the archive's copy in the work directory";
    if (int err = ListDirectory(in_.workDir, names_)) return "the extracted files cannot be examined: " + Cause(err);
    if (names_.size() <= 1) return "nothing was extracted";

    Print("");
    Print("Now we will delete the original file " + in_.name);
    Print("");
    int status = 0;
    cx_.files.DeleteFile(workCopy_, status);
    if (status != 0) return "its copy in the work directory could not be deleted";
    names_.erase(std::remove(names_.begin(), names_.end(), in_.name), names_.end());

    std::string link, to;
    if (int err = FindLinkLeadingOutside(in_.workDir, link, to))
        return "the extracted files cannot be examined: " + Cause(err);
    if (!link.empty()) return "the link " + link + " leads outside the work directory (to " + to + ")";
    // An archiver reads a device's data into the new archive, waits on a
    // FIFO or drops it while it exits 0.
    std::string special, kind;
    if (int err = FindSpecialFile(in_.workDir, special, kind))
        return "the extracted files cannot be examined: " + Cause(err);
    if (!special.empty()) return "the entry " + special + " is " + kind + ", which is not converted";
    FileIdentity clash;
    if (int err = IdentifyFile(newArchive_, clash)) return "the extracted files cannot be examined: " + Cause(err);
    if (clash.kind != FileKind::Missing) return "an entry is named like the new archive " + in_.newName;
    if (check_) return check_->ReadExtracted();
    return {};
}

Refusal Road::Archive() {
    Print("Now we will archive all files in the subdir");
    std::sort(names_.begin(), names_.end());
    const std::string command = in_.archiveCommand + " " + QuoteName(in_.newName);
    std::string line = command;
    for (const std::string& n : names_) line += " " + QuoteName(n);
    CommandEnd end;
    int err = RunStep(line, end);
    // Too long only for its names: the archive's, not the settings' fault.
    if (err == E2BIG && command.size() < CommandLineLimit())
        return "the archive command line is too long for the system (" + std::to_string(names_.size()) +
               " names at the top level)";
    if (err != 0) throw Failure("cannot run " + line + ": " + Cause(err));
    if (Refusal why = Ended("the archive command", end)) return why;
    FileIdentity made;
    if (IdentifyFile(newArchive_, made) != 0 || made.kind != FileKind::Regular)
        return "the archive command made no regular file " + in_.newName;
    return {};
}

Refusal Road::Verify() {
    if (!check_) return {};
    Print("");
    Print(check_->Announcement(in_.newName));
    std::string line;
    bool readBack = false;
    if (Refusal why = check_->CheckNewArchive(newArchive_, in_.newName, line, readBack)) return why;
    if (readBack)
        if (Refusal why = ReadBack(line)) return why;
    Print(line);
    outcome_.verified = true;
    return {};
}

Refusal Road::ReadBack(std::string& line) {
    const ExtractorEntry* entry = in_.table ? FindExtractor(*in_.table, in_.newName) : nullptr;
    if (!entry) return "the new archive cannot be read back to verify it";
    // A name no archive entry has: it starts with a dot and holds the
    // archive's own name.
    const std::string scratch = path::Join(in_.workDir, ".portivo-read-back-" + in_.newName);
    FileIdentity there;
    if (int err = IdentifyFile(scratch, there)) return "the new archive cannot be read back: " + Cause(err);
    if (there.kind != FileKind::Missing) return "an entry is named like the read-back directory of " + in_.newName;
    if (int err = MakeDirectoryPrivate(scratch)) return "the new archive cannot be read back: " + Cause(err);
    Print("libarchive cannot read " + in_.newName + "; reading it back with its extractor");
    int status = 0;
    cx_.files.ChangeDir(scratch, status);
    if (status != 0) return "the new archive cannot be read back: cannot change into " + scratch;
    const std::string commandLine = entry->command + " " + QuoteName("../" + in_.newName);
    CommandEnd end;
    const int err = RunStep(commandLine, end);
    cx_.files.ChangeDir(in_.workDir, status);
    if (status != 0) throw Failure("cannot change back into the work directory " + in_.workDir);
    if (err != 0) throw Failure("cannot run " + commandLine + ": " + Cause(err));
    if (Refusal why = Ended("the command that reads the new archive back", end)) return why;
    return check_->CheckReadBack(scratch, in_.newName, line);
}

Refusal Road::Deliver() {
    // The work copy kept the original's time; the copy out keeps the new archive's.
    if (cx_.options.keepDate)
        if (int err = SetModificationTime(newArchive_, copy_.mtimeNs))
            return "the new archive could not be given the original's date: " + Cause(err);
    if (!in_.targetDir.empty()) {
        std::string failed;
        if (int err = MakeDirectoryTree(in_.outputDir, in_.targetDir, failed))
            return "its directory " + failed + " cannot be made: " + Cause(err);
    }
    Print("");
    Print("Now copy " + newArchive_ + " to " + in_.target);
    Print("");
    // A private original makes a private target, as cp would.
    FileServices::CopyOptions how;
    how.mode = originalMode_;
    int status = 0;
    cx_.files.CopyFileKeepDate(newArchive_, in_.target, status, how);
    if (status != 0) return "the new archive could not be copied to " + in_.target + ": " + Cause(status);
    // The target is in place whatever this look says; one that fails only
    // leaves the target out of the collision check, as a missing one.
    (void)IdentifyFile(in_.target, outcome_.target);
    outcome_.bytesOut = outcome_.target.size;
    return {};
}

std::string Road::ProveTarget() {
    // The verified file is the work directory's; the target must be its bytes.
    bool same = false;
    if (int err = CompareFiles(newArchive_, in_.target, same))
        return "its new archive " + in_.target + " could not be read back: " + Cause(err);
    if (!same) return "its new archive " + in_.target + " is not the archive that was verified";
    if (int err = SyncFileAndDirectory(in_.target))
        return "its new archive " + in_.target + " could not be flushed to the disk: " + Cause(err);
    return {};
}

void Road::RemoveOriginal() {
    if (!check_) {
        outcome_.notRemoved = "its new archive was not verified";
        return;
    }
    if (cx_.interrupts.Pending()) {
        outcome_.notRemoved = "the run was interrupted before its new archive was proven";
        return;
    }
    std::string why = ProveTarget();
    FileIdentity now;
    if (why.empty() && IdentifyFile(in_.source, now) != 0) why = "it cannot be examined";
    // The conversion wrote over the original itself: nothing more goes.
    if (why.empty() && SameFile(now, outcome_.target)) return;
    if (why.empty() && original_.kind != FileKind::Regular) why = "it is not a regular file (a link is kept)";
    if (why.empty() && !(now == original_)) why = "it changed while it was converted";
    if (why.empty() && cx_.interrupts.Pending()) why = "the run was interrupted";
    if (!why.empty()) {
        outcome_.notRemoved = why;
        return;
    }
    Print("Now we will delete the original " + in_.source + ": its new archive is proven");
    int status = 0;
    cx_.files.DeleteFile(in_.source, status);
    if (status != 0) {
        outcome_.notRemoved = "cannot delete " + in_.source + ": " + Cause(status);
        return;
    }
    outcome_.originalRemoved = true;
}

void Road::Empty() {
    Print("Now delete all the files in the $work$ directory");
    std::string failed;
    if (int err = EmptyDirectory(in_.workDir, failed))
        throw Failure("cannot delete " + failed + ": " + Cause(err));
}

}  // namespace

ArchiveOutcome ConvertArchive(const RoadInputs& in, RoadContext& context) {
    Road road(in, context);
    return road.Travel();
}

}  // namespace portivo
