/*
 * Answers what a path names by asking the system anew, with nothing kept between calls.
 * IdentifyFile looks with lstat, so a link is reported as a link, while CheckDirectory and
 * IdentifyDirectory use stat and follow it.
 */
#include "platform/fs/file_identity.h"

#include "platform/fs/descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

int IdentifyFile(const std::string& path, FileIdentity& identity) {
    // Reset first, so that a missing name or a failed lstat leaves kind Missing and zeros, not an
    // earlier answer.
    identity = FileIdentity {};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return 0;
        return Err("inspect " + path);
    }
    identity = IdentityOf(st);
    return 0;
}

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity identity;
    identity.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                    : S_ISDIR(st.st_mode) ? FileKind::Directory
                    : S_ISLNK(st.st_mode) ? FileKind::Link
                                          : FileKind::Other;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds join in one number: 2 s and 5 ns give 2000000005.
    identity.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    identity.mode = st.st_mode & 07777;
    return identity;
}

int CheckDirectory(const std::string& path, bool writable) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Err("inspect " + path);
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // AT_EACCESS checks with the effective user and group, by which later opens are judged, not
    // the real ones.
    if (::faccessat(AT_FDCWD, path.c_str(), writable ? W_OK | X_OK : X_OK, AT_EACCESS) != 0) return Err("inspect " + path);
    return 0;
}

int ListDirectory(const std::string& dir, std::vector<std::string>& names) {
    Fd d(::open(dir.c_str(), kDirectoryNoFollow));
    if (d.fd < 0) return Err("open " + dir);
    return ReadNames(d.fd, names, "read " + dir);
}

bool IdentifyDirectory(const std::string& path, DirectoryKey& key) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

}  // namespace portivo
