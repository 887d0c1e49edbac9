#include "convert/archive_road.h"

#include "convert/road.h"
#include "platform/io/thread_without_signals.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

namespace portivo {

Failure CannotRun(const std::string& line, int err) {
    if (err == E2BIG) return Failure("cannot run " + line + ": " + Cause(err));
    const char* comspec = std::getenv("COMSPEC");
    return Failure("cannot start the command interpreter " + CommandInterpreter() +
                   (comspec && *comspec ? " (COMSPEC)" : "") + ": " + Cause(err));
}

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
    Refusal why;
    const bool direct = cx_.options.direct && ConvertInProgram(why);
    if (!direct) {
        why = CopyIn();
        if (!why) why = ExtractBesidePreRead();
    }
    std::vector<Step> steps = {&Road::Verify, &Road::Deliver};
    if (!direct) steps.insert(steps.begin(), {&Road::Inspect, &Road::Archive});
    for (Step step : steps) {
        if (why) break;
        // An extractor that died of the interruption says so by its status.
        if (cx_.interrupts.Pending()) why = extractionFailure_ ? extractionFailure_ : "the run was interrupted";
        else why = (this->*step)();
    }
    outcome_.converted = !why;
    if (why) outcome_.reason = *why;
    if (outcome_.converted && cx_.options.RemovesOriginals()) RemoveOriginal();
    LeaveTree();
    Empty();
    return outcome_;
}

// The original is read through while its extractor runs: the verdict is
// needed only before anything is archived, and a damaged original's is the
// reason, whatever the extractor made of it. The reader prints nothing, so
// the log and the command's output stay the main thread's alone, and it
// takes no signal: the run's handlers act on the thread that runs commands.
Refusal Road::ExtractBesidePreRead() {
    if (cx_.interrupts.Pending()) return "the run was interrupted";
    Refusal preRead;
    std::exception_ptr preReadFailed;
    std::jthread reader = StartWithoutSignals<std::jthread>([&] {
        try {
            preRead = ReadOriginal();
        } catch (...) {
            preReadFailed = std::current_exception();
        }
    });
    Refusal extracted;
    try {
        if (!cx_.interrupts.Pending()) extracted = Extract();
    } catch (...) {
        reader.join();
        throw;
    }
    reader.join();
    if (preReadFailed) std::rethrow_exception(preReadFailed);
    if (preRead) return preRead;
    return extracted;
}

Refusal Road::TargetNotMadeYet() {
    FileIdentity before;
    // The check below stands on this look: one that fails cannot pass.
    if (int err = IdentifyFile(in_.target, before))
        return "its new archive " + in_.target + " cannot be examined: " + Cause(err);
    if (before.kind == FileKind::Missing) return {};
    if (const std::string* from = cx_.made.From(before))
        return "its new archive " + in_.target + " was already made from " + *from + " in this run";
    return {};
}

void MadeTargets::Add(const FileIdentity& target, const std::string& from) {
    from_.insert_or_assign(Key {target.device, target.inode}, &from);
}

const std::string* MadeTargets::From(const FileIdentity& target) const {
    auto it = from_.find(Key {target.device, target.inode});
    return it == from_.end() ? nullptr : it->second;
}

Refusal Road::CopyIn() {
    Print("");
    Print("Copying file from " + in_.source + " to " + workCopy_);
    Print("");
    FileIdentity original;
    if (IdentifyOriginal(original) == 0 && original.kind == FileKind::Regular)
        originalMode_ = static_cast<int>(original.mode & 0777 & ~CurrentUmask());
    // Opened as it is now, not waited on: the name may have become a FIFO,
    // a device or a link since the listing, and so may a directory on its
    // way from the input directory. Only the job can read its copy.
    FileServices::CopyOptions how;
    how.noLinks = true;
    how.mode = 0600;
    how.beneath = in_.inputDir;
    int status = 0;
    if (cx_.options.RemovesOriginals()) status = IdentifyOriginal(original_);
    if (status == 0) cx_.files.CopyFileKeepDate(in_.inputDir.empty() ? in_.source : in_.path, workCopy_, status, how);
    if (status == ELOOP) return "it is a symbolic link, which is not followed";
    if (status == kLinkOnThePath) return "a directory on its path is no longer a directory but a link, which is not followed";
    if (status == EINVAL) return "it is no longer a regular file";
    if (status != 0) return "it could not be copied into the work directory: " + Cause(status);
    if (IdentifyFile(workCopy_, copy_) != 0 || copy_.kind != FileKind::Regular)
        return "it could not be copied into the work directory";
    if (int err = MakeDirectoryPrivate(tree_)) return "the directory for its extraction cannot be made: " + Cause(err);
    EnterTree();
    return {};
}

void Road::EnterTree() {
    int status = 0;
    cx_.files.ChangeDir(tree_, status);
    if (status != 0) throw Failure("cannot change into " + tree_);
}

void Road::LeaveTree() {
    int status = 0;
    cx_.files.ChangeDir(in_.workDir, status);
    if (status != 0) throw Failure("cannot change back into the work directory " + in_.workDir);
}

int Road::RunStep(const std::string& line, CommandEnd& end) { return RunStep(line, line, {}, end); }

int Road::RunStep(const std::string& shown, const std::string& line, const std::vector<std::string>& words,
                  CommandEnd& end) {
    Print("");
    Print(shown);
    Print("");
    CommandOptions options;
    options.ignoreInterrupts = false;  // the user's Ctrl+C stops the run, whatever the archiver makes of it
    options.endLeftovers = true;
    options.errorFd = cx_.commandErrorFd;
    // No terminal, its own TMPDIR in the job's directory, and SIGTERM and
    // the like end it at once.
    options.detach = true;
    options.interrupts = &cx_.interrupts;
    options.confine = cx_.confine;
    options.layers = cx_.layers;
    options.writable = {in_.workDir};
    options.timeLimit = cx_.options.limitTime;
    options.memoryLimit = static_cast<std::uint64_t>(cx_.options.limitMemory);
    options.words = words;
    int err = RunCommand(line, options, end);
    // A child that died of the user's interrupt stops the whole run.
    if (err == 0 && !end.timedOut && (end.exitStatus == 128 + SIGINT || end.exitStatus == 128 + SIGQUIT))
        cx_.interrupts.Note(SIGINT);
    return err;
}

Refusal Road::Ended(const std::string& what, const CommandEnd& end) const {
    if (end.unconfined) return what + " could not be confined: " + Cause(end.confineError);
    if (end.interrupted) return "the run was interrupted";
    if (end.timedOut) return what + " ran longer than " + std::to_string(cx_.options.limitTime) + " s";
    if (end.exitStatus != 0) return what + " ended with status " + std::to_string(end.exitStatus);
    return {};
}

ArchiveOutcome ConvertArchive(const RoadInputs& in, RoadContext& context) {
    Road road(in, context);
    return road.Travel();
}

}  // namespace portivo
