#pragma once
// The walk by descriptors below a root, never through a link, that the
// checks and the emptying of a tree and the archive reader build on.
// Statuses are 0 or an errno value; device failures throw DeviceFailure.
#include <cstdint>
#include <functional>
#include <string>

namespace portivo {

// An entry of a walk: the names as the directory holds them, the kind and
// device numbers as lstat gives them.
struct WalkEntry {
    int rootFd;                // the root directory
    int dirFd;                 // the directory that holds the entry
    const std::string& name;   // in that directory
    const std::string& path;   // below the root
    unsigned mode;
    std::uint64_t device;      // of a device node
    int depth;                 // 0 for the root's own entries
};

// What a visit returns besides 0 (go on) and an errno value (stop with it).
inline constexpr int kWalkSkip = -1;  // a directory: do not enter it
inline constexpr int kWalkStop = -2;  // stop here; the walk returns it

using WalkVisit = std::function<int(const WalkEntry&)>;

// Every entry below root, depth first, never through a link: visit before a
// directory's entries, leave after them. However deep the tree, it holds a
// bounded number of descriptors: a parent closed on the way down is opened
// again through ".." on the way up (ESTALE when it is another directory by
// then).
[[nodiscard]] int WalkEntries(const std::string& root, const WalkVisit& visit, const WalkVisit& leave = {});

}  // namespace portivo
