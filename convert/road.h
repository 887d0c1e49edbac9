#pragma once
// One archive's road, shared by the files that hold its steps:
// archive_road.cpp (the outline, the target's check, the copy in, running a
// command), road_extract.cpp, road_archive.cpp and road_deliver.cpp. Only
// those files include it, and direct_road.cpp.
#include "convert/road_inputs.h"
#include "convert/extraction_table.h"
#include "convert/origin_record.h"
#include "convert/extraction_check.h"
#include "platform/fs/path.h"
#include "convert/run_context.h"
#include "convert/verify.h"
#include "platform/proc/commands.h"
#include "platform/fs/beneath.h"
#include "platform/fs/failure.h"
#include "platform/io/error_line.h"
#include "platform/fs/files.h"
#include "platform/fs/replace_file.h"
#include "platform/proc/interrupts.h"
#include "platform/fs/proof.h"
#include "platform/fs/file_times.h"
#include "platform/fs/directories.h"
#include "platform/proc/sandbox.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace portivo {

inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind != FileKind::Missing && a.device == b.device && a.inode == b.inode;
}

inline std::string Cause(int err) { return std::strerror(err); }

// A command line that never ran: the system refused the line itself, or
// the interpreter could not start, which is no fault of the archiver's.
Failure CannotRun(const std::string& line, int err);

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
    // ReadOriginal in a thread of its own while Extract runs.
    Refusal ExtractBesidePreRead();
    // --direct: the new archive made inside the program (true, why set when
    // it is not converted), or false for the command route, the log told why.
    bool ConvertInProgram(Refusal& why);
    // After a delivery that verify proved: the original goes, or the
    // outcome says why it stays.
    void RemoveOriginal();
    std::string ProveTarget();
    // The target's line in the origin record says its original is gone.
    std::string RecordRemoval();
    void Empty();
    // The original as it is now, reached from the input directory downward.
    int IdentifyOriginal(FileIdentity& identity) const {
        return in_.inputDir.empty() ? IdentifyFile(in_.source, identity)
                                    : IdentifyBeneath(in_.inputDir, in_.path, identity);
    }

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
    Origin origin_;  // the target's line in its directory's origin record

    // The extraction held against the pre-read's listing.
    const Listing& OriginalListing() const { return check_ ? check_->Original() : listing_; }
    // RunStep with the command's last line on standard error kept in last.
    int RunTailed(const std::string& line, CommandEnd& end, std::string& last);
    // Why the extraction or archive command did not succeed, with its last
    // line on standard error; nothing when it did.
    Refusal Failed(const std::string& what, const CommandEnd& end, const std::string& last) const;
    std::string CopyPath() const { return workCopy_; }
    // The extraction's failure, weighed against the pre-read once both ended.
    Refusal WeighExtraction();
    CommandEnd extractionEnd_;
    Refusal extractionFailure_;
    bool ArchiverKeepsLinks();
    Refusal LinksStayLinks();
    Listing listing_;                  // the pre-read's, without --verify
    const std::string copyName_ = in_.name;  // the work copy's name in the work directory
    std::string pendingWarning_;       // a status the table marks as a warning, until the extraction is checked
    std::vector<OutwardLink> outward_;  // kept only where the archive command stores links as links
    // RunStep and RunTailed for a line that reads words as "$@" (names, never
    // shell text); the log shows shown, the line with the words quoted in.
    int RunStep(const std::string& shown, const std::string& line, const std::vector<std::string>& words,
                CommandEnd& end);
    int RunTailed(const std::string& shown, const std::string& line, const std::vector<std::string>& words,
                  CommandEnd& end, std::string& last);
    // Where the extraction goes and the archive command runs, one level
    // below the work copy so that no entry can meet it; the new archive made
    // there is moved up beside it. Archive names hold a dot: one that held
    // none would meet this directory and be refused, never mixed with it.
    const std::string tree_ = path::Join(in_.workDir, "extracted");
    std::string TreePath(const std::string& name) const { return path::Join(tree_, name); }
    // Into the tree, or back to the work directory; a failure ends the run.
    void EnterTree();
    void LeaveTree();
};

}  // namespace portivo
