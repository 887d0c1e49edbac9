/*
 * Looks at and acts on files that are held open or about to be written. KindToWrite judges a path
 * beforehand, and StillNamed tells later whether a descriptor and a path still agree.
 */
#include "platform/fs/held_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

int KindToWrite(const std::string& path, WriteTarget& kind) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // Set on any failure, so the kind counts only when the status is 0.
        kind = WriteTarget::Absent;
        return errno == ENOENT ? 0 : errno;
    }
    kind = S_ISREG(st.st_mode)                            ? WriteTarget::Regular
           : S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) ? WriteTarget::Stream
           : S_ISLNK(st.st_mode)                          ? WriteTarget::Link
           : S_ISDIR(st.st_mode)                          ? WriteTarget::Directory
                                                          : WriteTarget::Other;
    return 0;
}

bool IsRegularDescriptor(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool StillNamed(int fd, const std::string& path) {
    struct stat held {}, named {};
    // lstat makes a link put in the file's place count as a different file, even one that leads to
    // it.
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

int CloseDescriptor(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int SyncData(int fd) { return ::fdatasync(fd) == 0 ? 0 : errno; }

int RemoveName(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

}  // namespace portivo
