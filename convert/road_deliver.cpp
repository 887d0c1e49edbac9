// The new archive delivered to its target, the original removed where
// that is proven safe, and the work directory emptied.
#include "convert/road.h"

#include "archive/file_digest.h"
#include "convert/origin_record.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <optional>

namespace portivo {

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
    // What the original is, before the record is held: its bytes are read whole.
    Digest digest {};
    if (int err = DigestFile(in_.source, digest)) return "its original cannot be read again: " + Cause(err);
    origin_.original = in_.original;
    origin_.digest = DigestHex(digest);
    const std::string dir = path::Join(in_.outputDir, in_.targetDir);
    // Held from the look at the target to its line in the record, so that
    // no other run replaces it meanwhile.
    OriginLock lock;
    if (int err = lock.Take(dir)) return "the origin record in " + dir + " cannot be locked: " + Cause(err);
    FileIdentity there;
    if (int err = IdentifyFile(in_.target, there))
        return "its new archive " + in_.target + " cannot be examined: " + Cause(err);
    const bool exists = there.kind != FileKind::Missing;
    // Only a target that is there asks what made it: a new one adds its line.
    const std::string recordPath = path::Join(dir, kOriginRecordName);
    std::uint64_t at = 0;
    std::optional<Origin> recorded;
    int err = lock.End(at);
    if (err == 0 && exists) err = lock.Find(in_.newName, at, recorded);
    if (err != 0) return "the origin record " + recordPath + " cannot be read: " + Cause(err);
    // Its own original, converted in place, is replaced as before.
    FileIdentity source;
    const bool own = IdentifyFile(in_.source, source) == 0 && SameFile(there, source);
    if (!own)
        if (auto why = OriginVerdict(recorded ? &*recorded : nullptr, exists, in_.original, &origin_.digest,
                                     cx_.options.RemovesOriginals(), in_.target))
            return *why;
    // Its line first: no run, killed at any point, leaves a target that its
    // record does not name. A copy that fails puts the old line back.
    if ((err = lock.Append(at, in_.newName, &origin_)) != 0)
        return "its origin could not be recorded in " + recordPath + ": " + Cause(err);
    Print("");
    Print("Now copy " + newArchive_ + " to " + in_.target);
    Print("");
    // A private original makes a private target, as cp would.
    FileServices::CopyOptions how;
    how.mode = originalMode_;
    int status = 0;
    cx_.files.CopyFileKeepDate(newArchive_, in_.target, status, how);
    if (status != 0) {
        // The old line is only the safer; the target is as it was.
        std::optional<Origin> was;
        std::uint64_t end = 0;
        if (lock.Find(in_.newName, at, was) == 0 && lock.End(end) == 0)
            (void)lock.Append(end, in_.newName, was ? &*was : nullptr);
        (void)lock.Tidy();
        return "the new archive could not be copied to " + in_.target + ": " + Cause(status);
    }
    (void)lock.Tidy();  // only the record's size is at stake
    // The target is in place whatever this look says; one that fails only
    // leaves the target out of the collision check, as a missing one.
    (void)IdentifyFile(in_.target, outcome_.target);
    outcome_.bytesOut = outcome_.target.size;
    return {};
}

std::string Road::RecordRemoval() {
    const std::string dir = path::Join(in_.outputDir, in_.targetDir);
    OriginLock lock;
    Origin o = origin_;
    o.removed = true;
    std::uint64_t at = 0;
    int err = lock.Take(dir);
    if (err == 0) err = lock.End(at);
    if (err == 0) err = lock.Append(at, in_.newName, &o);
    if (err == 0) (void)lock.Tidy();
    if (err != 0) return "its removal could not be recorded in " + path::Join(dir, kOriginRecordName) + ": " + Cause(err);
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
    if (why.empty() && IdentifyOriginal(now) != 0) why = "it cannot be examined";
    // The conversion wrote over the original itself: nothing more goes.
    if (why.empty() && SameFile(now, outcome_.target)) return;
    if (why.empty() && original_.kind != FileKind::Regular) why = "it is not a regular file (a link is kept)";
    if (why.empty() && !(now == original_)) why = "it changed while it was converted";
    if (why.empty() && cx_.interrupts.Pending()) why = "the run was interrupted";
    if (!why.empty()) {
        outcome_.notRemoved = why;
        return;
    }
    if (why.empty()) why = RecordRemoval();
    // Its line in the report comes first: a run killed now still tells of it.
    outcome_.originalRemoved = true;
    if (why.empty() && cx_.beforeRemoval && !cx_.beforeRemoval(outcome_))
        why = "its line could not be written to the report";
    if (!why.empty()) {
        outcome_.originalRemoved = false;
        outcome_.reported = false;
        outcome_.notRemoved = why;
        return;
    }
    Print("Now we will delete the original " + in_.source + ": its new archive is proven");
    int status = 0;
    if (in_.inputDir.empty())
        cx_.files.DeleteFile(in_.source, status);
    else
        status = RemoveBeneath(in_.inputDir, in_.path, now);
    if (status != 0) {
        outcome_.originalRemoved = false;
        outcome_.reported = false;
        outcome_.notRemoved = "cannot delete " + in_.source + ": " + Cause(status);
        return;
    }
}

void Road::Empty() {
    Print("Now delete all the files in the $work$ directory");
    std::string failed;
    if (int err = EmptyDirectory(in_.workDir, failed))
        throw Failure("cannot delete " + failed + ": " + Cause(err));
}

}  // namespace portivo
