#include "platform/fs/tree_walk.h"

#include "platform/fs/descriptor.h"
#include "platform/fs/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace portivo {

namespace {

DirectoryKey KeyOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

struct Subdirectory {
    std::string name;
    DirectoryKey key;
};

// One directory on the way down: what of it is still to be searched.
struct Frame {
    std::string path;  // relative to the root, "" or ending in "/"
    DirectoryKey key;
    std::vector<Subdirectory> pending;  // taken from the back
};

class Walk {
public:
    Walk(const std::string& root, const std::string& pattern, bool descend, TreeVisitor& visitor)
        : root_(root), pattern_(pattern), descend_(descend), visitor_(visitor) {}
    ~Walk() {
        if (fd_ >= 0) ::close(fd_);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    int Run();

private:
    // Reads the directory open as fd into frame; false ends the walk.
    int Read(int fd, Frame& frame, bool& stop);
    void Descend();
    bool Ascend();
    std::string Shown(const std::string& path) const {
        return root_.empty() || root_.back() == '/' ? root_ + path : root_ + "/" + path;
    }

    const std::string root_;
    const std::string pattern_;
    const bool descend_;
    TreeVisitor& visitor_;
    int fd_ = -1;  // the directory of frames_.back()
    std::vector<Frame> frames_;
};

int Walk::Read(int fd, Frame& frame, bool& stop) {
    const std::string what = "search " + Shown(frame.path);
    int err = 0;
    const int read = ReadEntries(fd, what, [&](const dirent& e) {
        const std::string name = e.d_name;
        if (name[0] == '.') {  // ".", ".." and the hidden
            struct stat hidden {};
            if (name != "." && name != ".." && MaskMatches(pattern_, name) &&
                (e.d_type == DT_REG || (e.d_type == DT_UNKNOWN && ::fstatat(fd, name.c_str(), &hidden, AT_SYMLINK_NOFOLLOW) == 0 &&
                                        S_ISREG(hidden.st_mode))))
                visitor_.Hidden(frame.path + name);
            return true;
        }
        const bool mayBeDir = descend_ && (e.d_type == DT_DIR || e.d_type == DT_UNKNOWN);
        const bool matches = MaskMatches(pattern_, name);
        if (!mayBeDir && !matches) return true;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            int why = Err(what + name);
            if (why == ENOENT) return true;  // gone since the read
            err = why;  // a directory that can be read but not searched
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (descend_) frame.pending.push_back({name, KeyOf(st)});
            return true;
        }
        if (!matches) return true;
        // A link to a file counts as the file, as in a directory search.
        if (S_ISLNK(st.st_mode) && ::fstatat(fd, name.c_str(), &st, 0) != 0) {
            CheckDeviceError(errno, what + name);
            return true;
        }
        if (!S_ISREG(st.st_mode)) return true;
        if (!visitor_.File(frame.path + name, static_cast<std::uint64_t>(st.st_size), st.st_mtime)) {
            stop = true;
            return false;
        }
        return true;
    });
    return err != 0 ? err : read;
}

void Walk::Descend() {
    Frame& parent = frames_.back();
    Subdirectory sub = std::move(parent.pending.back());
    parent.pending.pop_back();
    const std::string path = parent.path + sub.name + "/";
    // Only a bind mount can lead back up; its tree is searched once.
    for (const Frame& f : frames_)
        if (f.key == sub.key) return;
    if (!visitor_.Enter(path, parent.key, sub.name, sub.key)) return;
    int child = ::openat(fd_, sub.name.c_str(), kDirectoryNoFollow);
    if (child < 0) {
        // A directory replaced by a link or a file since it was read is
        // not the one that was let in.
        int err = Err("search " + Shown(path));
        if (err != ENOENT && err != ELOOP && err != ENOTDIR) visitor_.Unsearchable(path, err);
        return;
    }
    struct stat st {};
    if (::fstat(child, &st) != 0 || !(KeyOf(st) == sub.key)) {
        ::close(child);
        return;
    }
    Frame frame {path, sub.key, {}};
    bool stop = false;
    int err = Read(child, frame, stop);
    // The way back up goes through "..": it must lead to the parent.
    if (err == 0) {
        int up = ::openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (up < 0) err = Err("search " + Shown(path));
        else {
            struct stat ust {};
            if (::fstat(up, &ust) != 0 || !(KeyOf(ust) == parent.key)) err = ESTALE;
            ::close(up);
        }
    }
    if (err != 0) {
        ::close(child);
        visitor_.Unsearchable(path, err);
        return;
    }
    ::close(fd_);
    fd_ = child;
    frames_.push_back(std::move(frame));
    if (stop) frames_.clear();
}

bool Walk::Ascend() {
    frames_.pop_back();
    if (frames_.empty()) return false;
    int up = ::openat(fd_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (up < 0 || ::fstat(up, &st) != 0 || !(KeyOf(st) == frames_.back().key)) {
        // Moved while it was searched: what is left of it cannot be found.
        int err = up < 0 ? Err("search " + Shown(frames_.back().path)) : ESTALE;
        if (up >= 0) ::close(up);
        for (const Frame& f : frames_)
            for (const Subdirectory& s : f.pending) visitor_.Unsearchable(f.path + s.name + "/", err);
        frames_.clear();
        return false;
    }
    ::close(fd_);
    fd_ = up;
    return true;
}

int Walk::Run() {
    fd_ = ::open(root_.empty() ? "." : root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return Err("search " + root_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Err("search " + root_);
    frames_.push_back({"", KeyOf(st), {}});
    bool stop = false;
    if (int err = Read(fd_, frames_.back(), stop)) return err;
    if (stop) return 0;
    while (!frames_.empty()) {
        if (frames_.back().pending.empty()) {
            if (!Ascend()) break;
        } else {
            Descend();
        }
    }
    return 0;
}

}  // namespace

int WalkTree(const std::string& root, const std::string& pattern, bool descend, TreeVisitor& visitor) {
    Walk walk(root, pattern, descend, visitor);
    return walk.Run();
}

}  // namespace portivo
