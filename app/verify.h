#pragma once
// The check behind GO --verify: does a new archive hold what the original
// held, file for file, byte for byte?
#include <cstdint>
#include <string>

#include "platform/archive_listing.h"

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
// content, one to one: archivers treat legacy name bytes each their own way.
Comparison CompareListings(const Listing& reference, const EntrySource& referenceSource, const Listing& fresh,
                           const EntrySource& freshSource);

}  // namespace portivo
