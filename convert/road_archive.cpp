// The new archive made, and proven against the original with --verify.
#include "convert/road.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <optional>

namespace portivo {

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
    if (err != 0) throw CannotRun(line, err);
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
    if (err != 0) throw CannotRun(commandLine, err);
    if (Refusal why = Ended("the command that reads the new archive back", end)) return why;
    return check_->CheckReadBack(scratch, in_.newName, line);
}

}  // namespace portivo
