// The new archive made, and proven against the original with --verify.
#include "convert/road.h"
#include "convert/name_list.h"
#include "convert/run_report.h"
#include "platform/fs/extracted_tree.h"
#include "platform/fs/held_file.h"
#include "platform/fs/whole_file.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace portivo {

namespace {

// The list of names, beside where the copy was, out of the extracted files:
// the new archive's is the only other name there.
const char kNameList[] = ".portivo-names";

// Writes names as the archiver reads them in form into the work directory's
// list; why not, when a name cannot go there or the file cannot be made.
Refusal WriteNameList(const std::string& workDir, ListForm form, const std::vector<std::string>& names) {
    const std::string too =
        "its " + std::to_string(names.size()) + " names at the top level do not fit the system's argument space, and ";
    for (const std::string& n : names)
        if (std::string why = WhyNotInList(form, n); !why.empty())
            return too + "the archive command's list (" + ListFormText(form) + ") cannot carry the name \"" + n +
                   "\": " + why;
    if (int failed = WriteNewFile(path::Join(workDir, kNameList), ListText(form, names))) {
        const std::string why = too + "the list of names cannot be written: " + Cause(failed);
        return failed == ENOSPC || NoSpaceLeft(workDir) ? "no space left in the work directory's file system: " + why
                                                        : why;
    }
    return {};
}

// Removes the list once the archiver has read it.
class NameListFile {
public:
    explicit NameListFile(std::string path) : path_(std::move(path)) {}
    ~NameListFile() { (void)RemoveName(path_); }
    NameListFile(const NameListFile&) = delete;
    NameListFile& operator=(const NameListFile&) = delete;

private:
    const std::string path_;
};

}  // namespace

Refusal Road::Archive() {
    Print("Now we will archive all files in the subdir");
    std::sort(names_.begin(), names_.end());
    ArchiverLine archiver;
    // Start-up checked it; the options menu may have changed it since.
    if (std::string why = ReadArchiverLine(in_.archiveCommand, archiver); !why.empty())
        return "the archive command (value 4) cannot be used: " + why;
    const std::string command = archiver.command + " " + QuoteName(in_.newName);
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
    const std::string line = command + " \"$@\"";
    // Only names that do not fit go into a list, so that every other archive
    // is packed as it always was, and the list's limits meet only these.
    int err = E2BIG;
    if (archiver.list == ListForm::None || FitsArgumentSpace(line, words))
        err = RunTailed(shown, line, words, end, last);
    std::optional<NameListFile> list;
    if (err == E2BIG && archiver.list != ListForm::None) {
        if (Refusal why = WriteNameList(in_.workDir, archiver.list, words)) return why;
        list.emplace(path::Join(in_.workDir, kNameList));
        shown = command + " " + ListArguments(archiver.list, std::string("../") + kNameList);
        err = RunTailed(shown, end, last);
        list.reset();
    } else if (err == E2BIG && command.size() < CommandLineLimit()) {
        // Too long only for its names: the archive's, not the settings' fault.
        return "the archive command line is too long for the system: its " + std::to_string(names_.size()) +
               " names at the top level take " + HumanSize(bytes) + ", and the system takes " +
               HumanSize(ArgumentSpaceLimit()) + " of arguments at most; a list mark on the archive command " +
               "(value 4) lets its archiver read them from a file";
    }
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
        ArchiverLine archiver;
        (void)ReadArchiverLine(in_.archiveCommand, archiver);  // a mark that is none leaves the value whole
        const std::string line = archiver.command + " " + QuoteName(in_.newName) + " link";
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
