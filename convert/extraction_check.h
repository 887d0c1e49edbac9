#pragma once
// What an extraction left in the work directory, held against what the
// pre-read of the original listed: an extractor may end with 0 on a full
// disk, drop entries by rules of its own, or warn after extracting all.
#include <string>
#include <vector>

#include "archive/archive_listing.h"

namespace portivo {

struct ExtractionShortfall {
    std::string first;     // the first entry missing or short, as a reason; "" when none
    bool complete = false;  // every entry of the listing was looked for and found as listed
};

// Every file of listing (read whole) below root with its size, every link
// with its target and every directory present. Entries are named as extractors place them: a
// leading "/" dropped, "\" taken for "/" where that is what is there; names
// with ".." in them cannot be looked for, and leave the check incomplete.
// A name that differs in bytes outside ASCII (a legacy encoding that the
// extractor recoded) pairs with a leftover entry of its kind, size and depth.
// Returns 0 or an errno value of the walk, with the path that failed.
[[nodiscard]] int CheckExtraction(const Listing& listing, const std::string& root, ExtractionShortfall& found,
                                  std::string& failedPath);

struct OutwardLink {
    std::string path;    // below root
    std::string target;  // its own target
    std::string end;     // where its chain leaves root, when another link's target does; else ""
};

// Every symbolic link below root whose target, followed through the links
// of the tree, is absolute or climbs out of root, in walk order.
[[nodiscard]] int FindOutwardLinks(const std::string& root, std::vector<OutwardLink>& links);

// "the link a leads outside the work directory (to b, which leads to /c)".
std::string OutwardLinkReason(const OutwardLink& link);

// Where the first bytes of the archive at path say it is of another format
// than the extension of name: "it is a gzip'd archive, not a zip"; else "".
std::string FormatNotMatching(const std::string& path, const std::string& name);

}  // namespace portivo
