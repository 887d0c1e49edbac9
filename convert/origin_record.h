#pragma once
// Which original each target was made from. Every output directory that
// receives a target keeps one small file, kOriginRecordName, with one line
// per target: the original's path below the input directory, the SHA-256
// of its bytes, and whether --remove-originals deleted it. A file moves
// with the tree (cp -a, rsync -a, tar), where an extended attribute would
// not, and every file system can hold one. It is replaced in one step.
//
// The rules that stand on it: a target made from a different original (by
// its path) is never replaced, nor one whose original was removed by any
// original but that one (same path, same bytes); a re-run of the same
// original replaces its own target; a target with no line (made before the
// record existed) is taken for a different original's only when originals
// are to be removed. A target's line is written before its copy, so a
// killed run leaves none unnamed.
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

class OriginRecord {
public:
    // dir's record; a missing one is empty. 0 or the errno value (EINVAL for
    // a file this program did not write).
    [[nodiscard]] int Read(const std::string& dir);
    // target: the file's name in its directory.
    const Origin* Find(const std::string& target) const;
    void Put(const std::string& target, Origin origin);
    void Erase(const std::string& target) { origins_.erase(target); }
    // Replaces the file in one step, on the disk first. 0 or the errno value.
    [[nodiscard]] int Write(const std::string& dir) const;

private:
    std::map<std::string, Origin> origins_;
};

// Held while a directory's record is read, its target checked and copied,
// and the record written: an flock on the record file itself (which works
// on NFS too), taken again when another holder renamed a new one in place.
class OriginLock {
public:
    OriginLock() = default;
    ~OriginLock();
    OriginLock(const OriginLock&) = delete;
    OriginLock& operator=(const OriginLock&) = delete;
    // 0 or the errno value.
    [[nodiscard]] int Take(const std::string& dir);

private:
    int fd_ = -1;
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
