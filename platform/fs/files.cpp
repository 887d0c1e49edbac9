/*
 * Serves directory searches, file copies and small directory operations. A search is state in the
 * object: FindFirstEntry splits the mask and opens the directory, then Advance, shared with
 * FindNextEntry, reads on until an entry passes the filters and stores it in entry_, from which
 * the GetEntry calls answer. A copy opens the source, checks it by its descriptor and hands
 * CopyInto to ReplaceFile as the writer of the new file. The search stream and the copy buffer
 * belong to the object, so threads must not share one without a lock.
 */
#include "platform/fs/files.h"

#include "platform/fs/beneath.h"
#include "platform/fs/failure.h"
#include "platform/fs/path.h"
#include "platform/fs/replace_file.h"
#include "platform/io/write_all.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portivo {

namespace {

constexpr std::size_t kCopyBufferSize = 128 * 1024;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A star takes nothing at first; on a mismatch the latest star takes one more character and
// matching resumes behind it. With "*.txt" and "a.b.txt" the star grows to "a", fails at "b"
// against "t", and ends holding "a.b".
bool WildMatch(const char* p, const char* n) {
    // Iterative "*" backtracking keeps this linear enough for long names.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && FoldAscii(*p) == FoldAscii(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    // Only stars can match nothing, so any other rest of the pattern means the name was too short.
    return *p == '\0';
}

}  // namespace

bool MaskMatches(const std::string& pattern, const std::string& name) {
    // WildMatch would want a dot in the name and so miss one like "Makefile".
    if (pattern == "*.*") return true;
    return WildMatch(pattern.c_str(), name.c_str());
}

FileServices::FileServices() : copyBuffer_(new char[kCopyBufferSize]) {}

FileServices::~FileServices() { EndSearch(); }

void FileServices::EndSearch() {
    if (search_) ::closedir(search_);
    // Cleared so that a later call, such as the destructor's after a finished search, does not
    // close the stream twice.
    search_ = nullptr;
}

void FileServices::FindFirstEntry(const std::string& mask, int attributes, int& status) {
    EndSearch();
    if (mask.empty()) {
        status = -1;
        return;
    }
    searchDir_ = path::DirectoryPart(mask);
    searchPattern_ = mask.substr(searchDir_.size());
    searchAttributes_ = attributes;
    search_ = ::opendir(searchDir_.empty() ? "." : searchDir_.c_str());
    if (!search_) {
        int err = errno;
        CheckDeviceError(err, "search " + mask);
        status = err;
        return;
    }
    Advance(status);
}

void FileServices::FindNextEntry(int& status) {
    // The stream is closed once a search runs out, so further calls keep giving ENOENT.
    if (!search_) {
        status = ENOENT;
        return;
    }
    Advance(status);
}

void FileServices::Advance(int& status) {
    const bool wantHidden = (searchAttributes_ & kAttrHidden) != 0;
    const bool wantDirs = (searchAttributes_ & kAttrDirectory) != 0;
    for (;;) {
        // readdir returns null at the end and on an error alike; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* d = ::readdir(search_);
        if (!d) {
            // Taken before EndSearch, since closedir may change errno.
            int err = errno;
            EndSearch();
            CheckDeviceError(err, "search " + searchDir_);
            status = err ? err : ENOENT;
            return;
        }
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        if (name[0] == '.' && !wantHidden) continue;
        if (!MaskMatches(searchPattern_, name)) continue;
        struct stat st {};
        // stat follows links, so a link to a regular file is listed with its target's size and
        // date.
        if (::stat((searchDir_ + name).c_str(), &st) != 0) {
            CheckDeviceError(errno, "search " + searchDir_ + name);
            continue;  // vanished or a dangling link: not a file
        }
        const bool isDir = S_ISDIR(st.st_mode);
        if (!(S_ISREG(st.st_mode) || (isDir && wantDirs))) continue;
        entry_.name = std::move(name);
        entry_.size = static_cast<std::uint64_t>(st.st_size);
        entry_.mtime = st.st_mtime;
        // Read-only reflects the owner's write bit alone, whoever is asking: a file of mode 0444
        // gets 0x21, a directory of mode 0555 gets 0x11.
        entry_.attributes = static_cast<std::uint8_t>(
            (isDir ? kAttrDirectory : kAttrArchive) | ((st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly));
        status = 0;
        return;
    }
}

void FileServices::GetEntryName(std::string& name, int& length) const {
    name = entry_.name;
    length = static_cast<int>(name.size());
}

void FileServices::GetEntrySize(std::uint64_t& size) const { size = entry_.size; }

void FileServices::GetEntryDate(int& month, int& day, int& year) const {
    std::time_t t = static_cast<std::time_t>(entry_.mtime);
    std::tm tm {};
    ::localtime_r(&t, &tm);
    // tm counts months from 0 and years from 1900: 0 and 124 stand for January 2024.
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
    year = tm.tm_year + 1900;
}

int FileServices::CopyInto(int in, int out) {
    // The kernel copies where it can; the one fixed buffer is the fallback.
    bool kernel = true;
    for (;;) {
        if (kernel) {
            // Null offsets make the call advance both descriptors' own positions, so the next
            // round, or the read loop after a switch, goes on where this one stopped.
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            int err = errno;
            if (err == EINTR) continue;
            if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF) {
                kernel = false;
                continue;
            }
            return err;
        }
        ssize_t got = ::read(in, copyBuffer_.get(), kCopyBufferSize);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (!WriteAll(out, copyBuffer_.get(), static_cast<std::size_t>(got))) return errno;
    }
}

void FileServices::CopyFileKeepDate(const std::string& source, const std::string& destination,
                                    int& status) {
    CopyFileKeepDate(source, destination, status, CopyOptions {});
}

void FileServices::CopyFileKeepDate(const std::string& source, const std::string& destination, int& status,
                                    const CopyOptions& how) {
    if (source.empty() || destination.empty()) {
        status = ENOENT;
        return;
    }
    // A name that has become a FIFO or a device since it was listed must
    // not hang the open; what it is, fstat tells next.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (how.noLinks ? O_NOFOLLOW : 0);
    int in = -1;
    if (!how.beneath.empty()) {
        if ((status = OpenBeneath(how.beneath, source, flags, in)) != 0) return;
    } else if ((in = ::open(source.c_str(), flags)) < 0) {
        status = errno;
        CheckDeviceError(status, "open " + source);
        return;
    }
    // Closes the source on every return from here on; ReplaceFile has finished with it by then.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {in};
    struct stat src {};
    if (::fstat(in, &src) != 0) {
        status = errno;
        return;
    }
    if (!S_ISREG(src.st_mode)) {
        status = S_ISDIR(src.st_mode) ? EISDIR : EINVAL;
        return;
    }
    struct stat dst {};
    // Device and inode also catch the same file under another name, through a hard link or a
    // symbolic one. When the destination does not exist, stat fails and the copy goes ahead.
    if (::stat(destination.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        status = EINVAL;  // a copy onto itself would destroy the file
        return;
    }
    // Taken from the fstat before any read, so reading the source does not show in the copy's
    // access time.
    const std::timespec times[2] = {src.st_atim, src.st_mtim};
    ReplaceOptions replace;
    replace.times = times;
    replace.mode = how.mode;
    // The new file is renamed over the destination only after CopyInto returned 0, so a failed
    // copy leaves the old destination in place.
    status = ReplaceFile(destination, [&](int out) { return CopyInto(in, out); }, replace);
}

void FileServices::DeleteFile(const std::string& name, int& status) {
    if (name.empty()) {
        status = ENOENT;
        return;
    }
    if (::unlink(name.c_str()) == 0) {
        status = 0;
        return;
    }
    status = errno;
    CheckDeviceError(status, "delete " + name);
}

namespace {
// Reduces an ordinary refusal to 1, so the caller learns that the call failed but not why; a
// device error still throws.
void DirCall(int rc, const std::string& what, int& status) {
    if (rc == 0) {
        status = 0;
        return;
    }
    CheckDeviceError(errno, what);
    status = 1;
}
}  // namespace

void FileServices::RemoveDir(const std::string& name, int& status) {
    if (name.empty()) {
        status = 1;
        return;
    }
    DirCall(::rmdir(name.c_str()), "remove directory " + name, status);
}

void FileServices::ChangeDir(const std::string& path, int& status) {
    if (path.empty()) {
        status = 1;
        return;
    }
    DirCall(::chdir(path.c_str()), "change directory " + path, status);
}

void FileServices::GetCurrentDir(std::string& dir, int& length) {
    std::string buf(4096, '\0');
    // ERANGE means the buffer is too small, so it doubles from 4096 to 8192 and on; any other
    // refusal leaves dir untouched.
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) {
            CheckDeviceError(errno, "current directory");
            length = 0;
            return;
        }
        buf.resize(buf.size() * 2);
    }
    // Cuts off the zero bytes that pad the buffer behind the path.
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    dir = std::move(buf);
    length = static_cast<int>(dir.size());
}

}  // namespace portivo
