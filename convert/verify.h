#pragma once
// The check behind GO --verify: does a new archive hold what the original
// held, file for file, byte for byte?
#include <cstdint>
#include <string>

#include "archive/archive_listing.h"
#include "convert/outcome.h"

namespace portivo {

struct Comparison {
    bool same = false;
    std::string difference;   // the first one, when not the same
    std::uint64_t files = 0;  // entries other than directories
    std::uint64_t bytes = 0;  // their data
    std::uint64_t renamed = 0;  // names that match only by content
};

// Files must match by relative path, size, bytes and link target; the new
// archive may hold nothing the reference lacks; directories count as the
// paths their entries imply. Entries whose names match nowhere are paired by
// content, one to one, where either name holds bytes outside ASCII:
// archivers treat legacy name bytes each their own way.
// What a format's extractors keep of a name held twice: the last (tar),
// or one of identical copies (the others; differing copies are a
// difference).
enum class Duplicates { IdenticalOnly, LastWins };
// By the archive's name: the tar family keeps the last.
Duplicates DuplicatesOf(const std::string& name);

Comparison CompareListings(const Listing& reference, const EntrySource& referenceSource, const Listing& fresh,
                           const EntrySource& freshSource, Duplicates referenceRule = Duplicates::IdenticalOnly,
                           Duplicates freshRule = Duplicates::IdenticalOnly);

// The check of one archive along the steps of its conversion. The reference
// is the original as libarchive reads it, else the work directory right
// after the extraction. Each step refuses the archive, with the reason for
// the log, when it must not be converted.
class ConversionCheck {
public:
    // source: the original, read again only to place a difference.
    ConversionCheck(std::string name, std::string source, std::string workDir);

    // Before the extraction, on the work copy.
    Refusal ReadOriginal(const std::string& workCopy);
    // After the extraction, before the archive command runs.
    Refusal ReadExtracted();
    // What the log says before the new archive is read back.
    std::string Announcement(const std::string& newName) const;
    // The new archive against the reference; line is the log's on success.
    // One libarchive cannot read sets readBack and refuses nothing: it is to
    // be extracted another way, and that tree checked by CheckReadBack.
    Refusal CheckNewArchive(const std::string& newArchive, const std::string& newName, std::string& line,
                            bool& readBack);
    Refusal CheckReadBack(const std::string& dir, const std::string& newName, std::string& line);
    // The original as ReadOriginal listed it, until ReadExtracted.
    const Listing& Original() const { return reference_; }

private:
    Refusal Compare(const Listing& fresh, const EntrySource& freshSource, const std::string& newName,
                    std::string& line);

    std::string name_;
    std::string workDir_;
    ListingLimits limits_;
    EntrySource referenceSource_;
    Listing reference_;
    std::string unreadable_;  // why libarchive cannot read the original
};

}  // namespace portivo
