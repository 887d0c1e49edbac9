/*
 * Walks a tree depth first with a stack of levels instead of recursion, so deep trees do not use
 * up the call stack. The names of a directory are read in one go when it is opened, then looked up
 * one by one from its descriptor. A subdirectory is visited, opened and pushed and, once its names
 * run out, left and popped. The root's descriptor stays open throughout, since each entry hands it
 * to the callbacks, while those of shallower levels may be closed and regained through "..".
 */
#include "platform/fs/walk.h"

#include "platform/fs/descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace portivo {

namespace {

std::string Below(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// Directories open at once below the root: deeper trees reopen a parent
// by ".." on the way back up instead of holding one descriptor a level.
constexpr std::size_t kHeldLevels = 16;

struct Level {
    std::string name;  // in its parent
    std::string path;  // below the root
    std::vector<std::string> names;
    std::size_t next = 0;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

// Stores fd in the level before anything can fail, so the closing loop at the end of WalkEntries
// covers it on errors too.
int OpenLevel(int fd, Level& level, const std::string& what) {
    level.fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Err("inspect " + what);
    level.device = st.st_dev;
    level.inode = st.st_ino;
    return ReadNames(fd, level.names, "read " + what);
}

}  // namespace

int WalkEntries(const std::string& root, const WalkVisit& visit, const WalkVisit& leave) {
    std::vector<Level> stack(1);
    const int rootFd = ::open(root.c_str(), kDirectoryNoFollow);
    if (rootFd < 0) return Err("open " + root);
    int err = OpenLevel(rootFd, stack[0], root);
    std::size_t held = 0;  // descriptors of the levels below the root, the deepest ones
    while (err == 0) {
        Level& cur = stack.back();
        const int depth = static_cast<int>(stack.size()) - 1;
        if (cur.next < cur.names.size()) {
            const std::string name = cur.names[cur.next++];
            struct stat st {};
            if (::fstatat(cur.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                err = Err("inspect " + name);
                break;
            }
            const std::string path = Below(cur.path, name);
            WalkEntry entry {rootFd, cur.fd, name, path, st.st_mode, st.st_rdev, depth};
            int r = visit ? visit(entry) : 0;
            if (r == kWalkSkip) continue;
            if (r != 0) {
                err = r;
                break;
            }
            if (!S_ISDIR(st.st_mode)) continue;
            const int fd = ::openat(cur.fd, name.c_str(), kDirectoryNoFollow);
            if (fd < 0) {
                err = Err("open " + path);
                break;
            }
            Level next;
            next.name = name;
            next.path = path;
            next.mode = st.st_mode;
            // The push can move the levels in memory, so cur must not be used after it; the next
            // round takes it afresh.
            stack.push_back(std::move(next));
            ++held;
            err = OpenLevel(fd, stack.back(), path);
            if (held > kHeldLevels) {
                // On entering the 17th level below the root, the stack has 18 levels and held is
                // 17, so index 1, the shallowest one still open, is closed. Index 0, the root, is
                // never picked.
                Level& shallow = stack[stack.size() - held];
                ::close(shallow.fd);
                shallow.fd = -1;
                --held;
            }
            continue;
        }
        if (stack.size() == 1) break;
        Level& parent = stack[stack.size() - 2];
        if (parent.fd < 0) {
            const int fd = ::openat(cur.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                err = Err("open " + parent.path);
                if (fd >= 0) ::close(fd);
                break;
            }
            parent.fd = fd;
            ++held;
            // Moved while it was walked: its parent is another directory now.
            if (st.st_dev != parent.device || st.st_ino != parent.inode) {
                err = ESTALE;
                break;
            }
        }
        // Runs before cur is popped, since the entry refers to its name and path.
        if (leave) err = leave(WalkEntry {rootFd, parent.fd, cur.name, cur.path, cur.mode, 0, depth - 1});
        ::close(cur.fd);
        --held;
        stack.pop_back();
    }
    for (Level& level : stack)
        if (level.fd >= 0) ::close(level.fd);
    return err;
}

}  // namespace portivo
