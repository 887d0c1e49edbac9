// libFuzzer target: any bytes, read as an archive, end in a listing or a
// reason, never in a crash; and what was listed reads again the same.
#include "archive/archive_listing.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace portivo;
    const ListingLimits limits {4096, 64u << 20};
    Listing l = ListArchiveBytes(data, size, limits);
    if (l.status != Listing::Status::Read) {
        if (l.reason.empty()) std::abort();
        return 0;
    }
    const ListedEntry* file = nullptr;
    for (const ListedEntry& e : l.entries)
        if (e.kind == EntryKind::File && !file) file = &e;
    if (!file) return 0;
    // The second reading streams the archive from a file.
    int fd = ::memfd_create("fuzz-archive", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        EntrySource source {"/proc/self/fd/" + std::to_string(fd), false};
        std::uint64_t offset = 0;
        std::string why;
        if (FirstDifference(source, *file, source, *file, offset, why) && offset != file->size) std::abort();
    }
    ::close(fd);
    return 0;
}
