// The road's middle: the original read, its extraction, and what the
// extraction left examined before anything is archived.
#include "convert/road.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <optional>

namespace portivo {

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

Refusal Road::Extract() {
    Print("Now we will extract all files from " + in_.name);
    const std::string line = in_.entry->command + " " + QuoteName(in_.name);
    CommandEnd end;
    if (int err = RunStep(line, end)) throw CannotRun(line, err);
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

}  // namespace portivo
