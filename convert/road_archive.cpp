// The new archive made, and proven against the original with --verify.
#include "convert/road.h"
#include "convert/run_report.h"
#include "platform/fs/extracted_tree.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace portivo {

Refusal Road::Archive() {
    Print("Now we will archive all files in the subdir");
    std::sort(names_.begin(), names_.end());
    const std::string command = in_.archiveCommand + " " + QuoteName(in_.newName);
    // The names go as the interpreter's own arguments, not in its line: one
    // argument holds 128 KiB at most, the arguments together far more.
    std::string shown = command;
    std::vector<std::string> words;
    words.reserve(names_.size());
    std::size_t bytes = 0;
    for (const std::string& n : names_) {
        shown += " " + QuoteName(n);
        words.push_back(NameAsArgument(n));
        bytes += words.back().size() + 1 + sizeof(char*);
    }
    CommandEnd end;
    std::string last;
    int err = RunTailed(shown, command + " \"$@\"", words, end, last);
    // Too long only for its names: the archive's, not the settings' fault.
    if (err == E2BIG && command.size() < CommandLineLimit())
        return "the archive command line is too long for the system: its " + std::to_string(names_.size()) +
               " names at the top level take " + HumanSize(bytes) + ", and the system takes " +
               HumanSize(ArgumentSpaceLimit()) + " of arguments at most";
    if (err != 0) throw CannotRun(shown, err);
    if (Refusal why = Failed("the archive command", end, last))
        return NoSpaceLeft(in_.workDir) ? "no space left in the work directory's file system: " + *why : why;
    FileIdentity made;
    const std::string inTree = TreePath(in_.newName);
    if (IdentifyFile(inTree, made) != 0 || made.kind != FileKind::Regular)
        return "the archive command made no regular file " + in_.newName;
    // Up beside where the copy was, out of the extracted files.
    FileIdentity there;
    if (int failed = IdentifyFile(newArchive_, there)) return "the work directory cannot be examined: " + Cause(failed);
    if (there.kind != FileKind::Missing) return "something else is named " + in_.newName + " in the work directory";
    if (::rename(inTree.c_str(), newArchive_.c_str()) != 0)
        return "the new archive cannot be moved out of the extracted files: " + Cause(errno);
    LeaveTree();
    return LinksStayLinks();
}

bool Road::ArchiverKeepsLinks() {
    // A name no archive entry has, as for the read-back below; the link
    // leads nowhere, so an archiver that follows links packs nothing of it.
    const std::string scratch = path::Join(in_.workDir, ".portivo-links-" + in_.newName);
    FileIdentity there;
    if (IdentifyFile(scratch, there) != 0 || there.kind != FileKind::Missing) return false;
    if (MakeDirectoryPrivate(scratch) != 0) return false;
    Print("Now we will see whether the archive command keeps links as links");
    bool keeps = false;
    if (MakeSymbolicLink("/nonexistent/portivo-link-probe", path::Join(scratch, "link")) == 0) {
        int status = 0;
        cx_.files.ChangeDir(scratch, status);
        if (status != 0) throw Failure("cannot change into " + scratch);
        const std::string line = in_.archiveCommand + " " + QuoteName(in_.newName) + " link";
        CommandEnd end;
        const int err = RunStep(line, end);
        EnterTree();
        if (err != 0) throw CannotRun(line, err);
        if (!Ended("the archive command", end)) {
            const Listing made = ListArchive(path::Join(scratch, in_.newName), LimitsOfFileSystem(in_.workDir));
            for (const ListedEntry& e : made.entries)
                keeps = keeps || (e.name == "link" && e.kind == EntryKind::Symlink);
            keeps = keeps && made.status == Listing::Status::Read;
        }
    }
    std::string failed;
    int removed = 0;
    if (EmptyDirectory(scratch, failed) == 0) cx_.files.RemoveDir(scratch, removed);
    if (!failed.empty() || removed != 0)
        throw Failure("cannot remove " + (failed.empty() ? scratch : failed));
    return keeps;
}

Refusal Road::LinksStayLinks() {
    if (outward_.empty()) return {};
    // What the archive command stores as a file in the end would carry what
    // lies outside.
    const Listing made = ListArchive(newArchive_, LimitsOfFileSystem(in_.workDir));
    if (made.status != Listing::Status::Read)
        return OutwardLinkReason(outward_.front()) + ", and the new archive cannot be read to see that it stays a link";
    for (const OutwardLink& link : outward_) {
        bool isLink = false;
        for (const ListedEntry& e : made.entries)
            if (e.name == link.path) isLink = e.kind == EntryKind::Symlink;
        if (!isLink) return OutwardLinkReason(link) + ", and the new archive holds no link " + link.path;
    }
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
    LeaveTree();
    if (err != 0) throw CannotRun(commandLine, err);
    if (Refusal why = Ended("the command that reads the new archive back", end)) return why;
    return check_->CheckReadBack(scratch, in_.newName, line);
}

}  // namespace portivo
