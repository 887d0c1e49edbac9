/*
 * Directory dates are kept in two passes around the jobs: the first notes which listed directories
 * the output tree lacks, the second gives those their input directories' times. The first must run
 * before a job can make directories, or they would not count as missing. The second must follow
 * the last write, since adding a file to a directory changes its time.
 */
#include "convert/directory_dates.h"

#include "convert/listing.h"
#include "convert/run_lines.h"
#include "platform/fs/proof.h"
#include "platform/fs/file_times.h"
#include "platform/fs/directories.h"
#include "platform/fs/file_identity.h"
#include "platform/fs/walk.h"
#include "platform/fs/tree_contents.h"

#include <cstring>

namespace portivo {

std::vector<std::string> DirectoriesToMake(const RunListing& listing, const std::string& outputDir) {
    std::vector<std::string> missing;
    for (const std::string& dir : listing.directories) {
        FileIdentity id;
        if (IdentifyFile(outputDir + "/" + dir, id) == 0 && id.kind == FileKind::Missing) missing.push_back(dir);
    }
    return missing;
}

void KeepDirectoryDates(const RunListing& listing, const std::string& outputDir, const std::vector<std::string>& made,
                        RunLines& lines) {
    for (const std::string& dir : made) {
        FileIdentity in, out;
        // What is gone or no directory on either side is passed over without a note.
        if (IdentifyFile(listing.inputDir + dir, in) != 0 || in.kind != FileKind::Directory) continue;
        if (IdentifyFile(outputDir + "/" + dir, out) != 0 || out.kind != FileKind::Directory) continue;
        if (int err = SetModificationTime(outputDir + "/" + dir, in.mtimeNs))
            lines.Note("the directory " + outputDir + "/" + dir + " could not be given its date: " + std::strerror(err));
    }
}

}  // namespace portivo
