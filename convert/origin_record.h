#pragma once
// Which original each target was made from. Every output directory that
// receives a target keeps one small file, kOriginRecordName, with one line
// per delivery: the target, the original's path below the input directory,
// the SHA-256 of its bytes, and whether --remove-originals deleted it. A
// target's last line is its word; a later line for the same target
// supersedes an earlier one. A file moves with the tree (cp -a, rsync -a,
// tar), where an extended attribute would not, and every file system can
// hold one.
//
// A delivery appends its line in one write and has it on the disk before
// it goes on, so a new target's cost does not grow with the targets
// already there; one that replaces a target looks for its name's key in
// the bytes, with no other line parsed. A crash can leave only the last
// line cut short: it is read as if never written (what it was to record
// had not begun) and cut off by the next line. Each time the file doubles,
// it is read whole and, where superseded lines outweigh the live ones,
// rewritten with the live lines alone, replaced in one step.
// Records of one line per target, as earlier versions wrote them, read as
// they always did. Earlier versions read these too, the last line winning;
// to them a line that erases a target's origin names an original of no
// name (never replaced), and a cut last line makes the record unreadable
// (its archives refused).
//
// The rules that stand on it: a target made from a different original (by
// its path) is never replaced, nor one whose original was removed by any
// original but that one (same path, same bytes); a re-run of the same
// original replaces its own target; a target with no line (made before the
// record existed) is taken for a different original's only when originals
// are to be removed. A target's line is written before its copy, so a
// killed run leaves none unnamed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/listing.h"

namespace portivo {

inline constexpr char kOriginRecordName[] = ".portivo.origins";

struct Origin {
    std::string original;  // its path below the input directory
    std::string digest;    // SHA-256 of its bytes, lower-case hexadecimal
    bool removed = false;  // --remove-originals deleted it
};

// A directory's record, read whole: each target's last word.
class OriginRecord {
public:
    // dir's record, read without its lock; a missing one is empty. 0 or the
    // errno value (EINVAL for a file this program did not write).
    [[nodiscard]] int Read(const std::string& dir);
    // target: the file's name in its directory.
    const Origin* Find(const std::string& target) const;
    std::size_t Lines() const { return lines_; }
    std::size_t Live() const { return origins_.size(); }

private:
    friend class OriginLock;
    // The record open as fd. 0 or the errno value.
    int ReadFrom(int fd);

    std::map<std::string, Origin> origins_;
    std::size_t lines_ = 0;  // whole lines, superseded ones too
};

// Held while a directory's record is read, its target checked and copied,
// and its line written: an flock on the record file itself (which works on
// NFS too), taken again when another holder renamed a new one in place.
// Everything that writes the record does it through a held lock.
class OriginLock {
public:
    OriginLock() = default;
    ~OriginLock();
    OriginLock(const OriginLock&) = delete;
    OriginLock& operator=(const OriginLock&) = delete;
    // 0 or the errno value.
    [[nodiscard]] int Take(const std::string& dir);
    // Where the next line goes, past a last line cut short; the line before
    // it must be one of this program's. 0 or the errno value (EINVAL).
    [[nodiscard]] int End(std::uint64_t& at);
    // target's last word in the lines before end (as End gave it), found
    // by its key alone, with no other line parsed: found stays empty where
    // it has none. 0 or the errno value (EINVAL for a line this program
    // did not write).
    [[nodiscard]] int Find(const std::string& target, std::uint64_t end, std::optional<Origin>& found);
    // target's line (its origin, or none: null) at at, as End gave it, on
    // the disk before it returns. 0 or the errno value; on a failure the
    // file ends at at again.
    [[nodiscard]] int Append(std::uint64_t at, const std::string& target, const Origin* origin);
    // The last step while held: where this hold's lines took the file past
    // a power of two in size (so that the reading stays a share of the
    // writing), the record is read whole and, where its superseded lines
    // outweigh the live ones, written anew with the live ones alone. 0 or
    // the errno value; the record is whole either way.
    [[nodiscard]] int Tidy();

private:
    int fd_ = -1;
    std::string path_;
    bool grown_ = false;  // past a power of two, by this hold's lines
};

// Why an archive must not replace the target shown as targetShown, or
// nothing. recorded: the target's line, or null; exists: the target is
// there; digest: the original's, or null while it is not known.
std::optional<std::string> OriginVerdict(const Origin* recorded, bool exists, const std::string& original,
                                         const std::string* digest, bool removesOriginals,
                                         const std::string& targetShown);

// For each archive of the listing that is not skipped, why it must be
// refused before its commands run, or "": its target would write over an
// original of the listing other than its own, or was made from a different
// original. With digests the originals whose path the record names are
// read to tell (the dry run); without, the road tells.
std::vector<std::string> ListingRefusals(const RunListing& listing, const std::string& outputDir,
                                         const std::vector<bool>& skipped, bool removesOriginals, bool digests);

}  // namespace portivo
