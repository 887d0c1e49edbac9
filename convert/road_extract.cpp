// The road's middle: the original read, its extraction, and what the
// extraction left examined before anything is archived.
#include "convert/road.h"
#include "platform/fs/extracted_tree.h"
#include "platform/io/error_tail.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace portivo {

namespace {

// The pre-read stops where the work directory's file system could not hold
// what the archive holds: that is no damage, but no space.
bool BeyondTheFileSystem(const std::string& reason) {
    return reason.find("than the file system can hold") != std::string::npos;
}

const char kNoSpace[] = "no space left in the work directory's file system: ";

}  // namespace

Refusal Road::ReadOriginal() {
    Refusal why;
    if (cx_.options.verify) {
        check_.emplace(in_.name, in_.source, tree_);
        why = check_->ReadOriginal(workCopy_);
    } else {
        // Extractors that exit 0 on a cut or changed archive must not get to
        // replace a good target with half of it. A format or a method the
        // reader does not know it cannot judge.
        listing_ = ListArchive(workCopy_, LimitsOfFileSystem(in_.workDir));
        if (listing_.status == Listing::Status::Damaged) why = "the original archive is damaged: " + listing_.reason;
    }
    if (why && BeyondTheFileSystem(*why))
        return kNoSpace + std::string("its files hold more than it can hold");
    if (why) return why;
    return {};
}

int Road::RunTailed(const std::string& line, CommandEnd& end, std::string& last) {
    return RunTailed(line, line, {}, end, last);
}

int Road::RunTailed(const std::string& shown, const std::string& line, const std::vector<std::string>& words,
                    CommandEnd& end, std::string& last) {
    ErrorTail tail(cx_.commandErrorFd);
    if (int err = tail.Open()) throw Failure("cannot make a pipe for " + shown + ": " + Cause(err));
    struct Restore {
        int& fd;
        int was;
        ~Restore() { fd = was; }
    } restore {cx_.commandErrorFd, std::exchange(cx_.commandErrorFd, tail.Fd())};
    const int err = RunStep(shown, line, words, end);
    last = tail.Finish();
    return err;
}

Refusal Road::Failed(const std::string& what, const CommandEnd& end, const std::string& last) const {
    Refusal why = Ended(what, end);
    if (why && !end.unconfined && !last.empty()) *why += ": " + last;
    return why;
}

Refusal Road::Extract() {
    Print("Now we will extract all files from " + in_.name);
    // The copy lies one level up, where no entry can meet it.
    const std::string line = in_.entry->command + " " + QuoteName("../" + copyName_);
    CommandEnd end;
    std::string last;
    if (int err = RunTailed(line, end, last)) throw CannotRun(line, err);
    // The pre-read runs beside the extraction: what its listing says of a
    // failure is weighed once both have ended, in Inspect.
    extractionEnd_ = end;
    extractionFailure_ = Failed("the extraction command", end, last);
    return {};
}

Refusal Road::WeighExtraction() {
    Refusal why = extractionFailure_;
    if (!why) return {};
    const CommandEnd& end = extractionEnd_;
    if (NoSpaceLeft(in_.workDir)) *why = kNoSpace + *why;
    const Listing& listing = OriginalListing();
    if (listing.status == Listing::Status::Read) {
        const std::string real = FormatNotMatching(CopyPath(), in_.name);
        if (!real.empty()) *why += "; " + real;
    }
    // A status the table marks as a warning stands only where what was
    // extracted is all that the pre-read listed.
    if (!end.timedOut && !end.unconfined && in_.entry->IsWarning(end.exitStatus) &&
        listing.status == Listing::Status::Read) {
        pendingWarning_ = *why;
        return {};
    }
    // What the extractor left out, such as a link it dropped, says more
    // than its status.
    ExtractionShortfall found;
    std::string failed;
    std::vector<std::string> there;
    if (listing.status == Listing::Status::Read && !end.timedOut && !end.unconfined &&
        ListDirectory(tree_, there) == 0 && !there.empty() && OpenTreeToOwner(tree_, failed) == 0 &&
        CheckExtraction(listing, tree_, found, failed) == 0 && !found.first.empty())
        *why += "; " + found.first;
    return why;
}

Refusal Road::Inspect() {
    auto examine = [](int err, const std::string& path) -> Refusal {
        return "the extracted files cannot be examined: " + (path.empty() ? "" : path + ": ") + Cause(err);
    };
    auto withWarning = [&](const std::string& why) -> Refusal {
        return pendingWarning_.empty() ? why : why + " (" + pendingWarning_ + ")";
    };
    if (Refusal why = WeighExtraction()) return why;
    // An archive may set the mode of its own "." on the directory it is
    // extracted in: back to the owner's alone.
    if (int err = MakeDirectoryPrivate(tree_)) return examine(err, "");
    if (int err = MakeDirectoryPrivate(in_.workDir)) return examine(err, "");
    // Its owner cannot read a directory of mode 0300 or enter one of 0100
    // that an archive made.
    std::string failed;
    if (int err = OpenTreeToOwner(tree_, failed)) return examine(err, failed);
    FileIdentity now;
    if (int err = IdentifyFile(CopyPath(), now)) return examine(err, "");
    if (!(now == copy_)) return "the archive's copy " + copyName_ + " in the work directory changed during its extraction";
    if (int err = ListDirectory(tree_, names_)) return examine(err, "");
    if (names_.empty()) return withWarning("nothing was extracted");

    Print("");
    Print("Now we will delete the original file " + in_.name);
    Print("");
    int status = 0;
    cx_.files.DeleteFile(CopyPath(), status);
    if (status != 0) return "its copy in the work directory could not be deleted";

    // Links that leave are harmless only where the archiver packs them as
    // links: one that follows them would pack what they point to.
    if (int err = FindOutwardLinks(tree_, outward_)) return examine(err, "");
    if (!outward_.empty() && !ArchiverKeepsLinks()) return OutwardLinkReason(outward_.front());
    // An archiver reads a device's data into the new archive, waits on a
    // FIFO or drops it while it exits 0.
    std::string special, kind;
    if (int err = FindSpecialFile(tree_, special, kind)) return examine(err, "");
    if (!special.empty()) return "the entry " + special + " is " + kind + ", which is not converted";
    // Extractors end with 0 on a full disk or drop entries by rules of their
    // own: what the pre-read listed must all be there.
    const Listing& listing = OriginalListing();
    if (listing.status == Listing::Status::Read) {
        ExtractionShortfall found;
        if (int err = CheckExtraction(listing, tree_, found, failed)) return examine(err, failed);
        if (!found.first.empty()) {
            if (NoSpaceLeft(in_.workDir)) return withWarning(kNoSpace + found.first);
            return withWarning(found.first);
        }
        if (!pendingWarning_.empty() && !found.complete) return pendingWarning_;
        if (!pendingWarning_.empty())
            Print("The extraction command's status is a warning, and everything the original lists was extracted");
    } else if (!pendingWarning_.empty()) {
        return pendingWarning_;
    }
    FileIdentity clash;
    if (int err = IdentifyFile(TreePath(in_.newName), clash)) return examine(err, "");
    if (clash.kind != FileKind::Missing) return "an entry is named like the new archive " + in_.newName;
    if (check_) return check_->ReadExtracted();
    return {};
}

}  // namespace portivo
