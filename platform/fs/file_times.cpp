/*
 * Splits a nanosecond count into the seconds and nanoseconds that utimensat takes.
 */
#include "platform/fs/file_times.h"

#include "platform/fs/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace portivo {

int SetModificationTime(const std::string& path, std::int64_t mtimeNs) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    // Floor division: a time before the epoch has a negative second.
    std::int64_t sec = mtimeNs / 1000000000, ns = mtimeNs % 1000000000;
    // -1 ns divides into second 0 and remainder -1, which becomes second -1 and 999999999 ns,
    // since tv_nsec may not be negative.
    if (ns < 0) {
        ns += 1000000000;
        --sec;
    }
    times[1].tv_sec = static_cast<time_t>(sec);
    times[1].tv_nsec = static_cast<long>(ns);
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return Err("set the time of " + path);
    return 0;
}

}  // namespace portivo
