#include "convert/work_area.h"

#include "convert/config.h"
#include "platform/fs/path.h"
#include "convert/run_context.h"
#include "convert/run_lines.h"
#include "convert/run_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/replace_file.h"
#include "platform/proc/job_process.h"
#include "platform/proc/this_process.h"
#include "platform/fs/held_file.h"
#include "platform/fs/tree_walk.h"
#include "platform/fs/whole_file.h"
#include "platform/fs/directories.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <cstring>
#include <vector>

namespace portivo {

namespace {

// A run's job directories are 1 .. jobs below the work directory; with one
// job the work directory is the job's own and may hold anything.
bool ShapedLikeJobs(const std::string& workDir, const std::vector<std::string>& names, int jobs, std::string& odd) {
    if (jobs == 1) return true;
    for (const std::string& name : names) {
        FileIdentity id;
        bool number = !name.empty() && name.size() < 6 && name[0] != '0' &&
                      name.find_first_not_of("0123456789") == std::string::npos;
        if (!number || std::stoi(name) > jobs || IdentifyFile(path::Join(workDir, name), id) != 0 ||
            id.kind != FileKind::Directory) {
            odd = name;
            return false;
        }
    }
    return true;
}

}  // namespace

FileIdentity WorkArea::Look() const {
    FileIdentity id;
    if (int err = IdentifyFile(paths_.workName, id))
        throw Failure("the work directory " + paths_.workDir + " cannot be examined: " + std::strerror(err));
    if (id.kind != FileKind::Missing && id.kind != FileKind::Directory)
        throw StartRefused("the work directory " + paths_.workDir + " exists and is not a directory");
    return id;
}

std::string WorkArea::LockPath() const {
    // Beside the work directory, whose contents are the jobs'; hidden, so
    // no mask of the input finds it.
    return path::Join(paths_.savedDirectory, "." + paths_.workName + ".lock");
}

void WorkArea::CheckName(const std::string& configuredName) const {
    if (!IsPlainName(configuredName))
        throw StartRefused("the work directory \"" + configuredName + "\" must be one plain name below the current directory");
}

void WorkArea::InUse(const std::string& record) const {
    const std::optional<LockRecord> holder = ParseRecord(record);
    throw RunRefused(paths_.workDir + " is in use by another portivo run, pid " +
                     (holder ? std::to_string(holder->pid) : std::string("unknown")));
}

void WorkArea::HoldDirectory(const std::string& record) {
    // The lock file may have been removed under a run that still works
    // there: the directory's own lock says so.
    const int err = lock_.HoldDirectory(paths_.workName, record);
    if (err == EWOULDBLOCK) InUse(record);
    if (err != 0) throw Failure("the work directory " + paths_.workDir + " cannot be locked: " + std::strerror(err));
}

void WorkArea::Take(const std::string& configuredName) {
    CheckName(configuredName);
    (void)Look();
    const std::string path = LockPath();
    std::string record;
    if (int err = lock_.Take(path, record)) {
        if (err == EWOULDBLOCK) InUse(record);
        throw Failure("the work directory's lock " + path + " cannot be taken: " + std::strerror(err));
    }
    try {
        CheckLeftovers(record);
    } catch (...) {
        // Refused with nothing touched: a lock file this run made goes too.
        if (lock_.Made()) lock_.Release();
        throw;
    }
}

void WorkArea::Check(const std::string& configuredName) const {
    CheckName(configuredName);
    const FileIdentity id = Look();
    // The lock as it stands, taken by nobody and made by nobody.
    std::string record;
    const int fd = ::open(LockPath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        (void)CloseDescriptor(fd);
        (void)ReadWholeFile(LockPath(), record);
        if (held) InUse(record);
    }
    (void)LeftByDeadRun(id, record);
}

bool WorkArea::LeftByDeadRun(const FileIdentity& id, const std::string& record) const {
    if (id.kind == FileKind::Missing) return false;  // the run makes it
    std::vector<std::string> names;
    if (int err = ListDirectory(paths_.workName, names))
        throw Failure("the work directory " + paths_.workDir + " cannot be examined: " + std::strerror(err));
    if (names.empty()) return false;
    // Not empty and not locked: a run died in it, if the lock's record says
    // a run worked in this very directory and it holds only what that run's
    // jobs make.
    const std::optional<LockRecord> last = ParseRecord(record);
    if (!last || last->work.device != id.device || last->work.inode != id.inode)
        throw StartRefused("the work directory " + paths_.workDir + " is not empty; nothing was touched");
    std::string odd;
    if (!ShapedLikeJobs(paths_.workName, names, last->jobs, odd))
        throw StartRefused("the work directory " + paths_.workDir + " holds " + odd +
                      ", which no run leaves there; nothing was touched");
    return true;
}

void WorkArea::CheckLeftovers(const std::string& record) {
    const FileIdentity id = Look();
    if (id.kind != FileKind::Missing) HoldDirectory(record);
    if (!LeftByDeadRun(id, record)) return;
    const std::optional<LockRecord> last = ParseRecord(record);
    std::string failed;
    if (int err = EmptyDirectory(paths_.workName, failed))
        throw Failure("cannot delete " + failed + ": " + std::strerror(err));
    lines_.Tell("the work directory " + paths_.workDir + " was left by a run that ended before it could empty it (pid " +
                std::to_string(last ? last->pid : 0) + "); emptied it");
}

namespace {

// Every directory of the output tree, never through a link.
class OutputDirectories : public TreeVisitor {
public:
    bool Enter(const std::string& path, const DirectoryKey&, const std::string&, const DirectoryKey&) override {
        dirs.push_back(path);
        return true;
    }
    bool File(const std::string&, std::uint64_t, std::int64_t) override { return true; }
    void Unsearchable(const std::string&, int) override {}

    std::vector<std::string> dirs {""};
};

}  // namespace

void WorkArea::RemoveDeadTemporaries(bool recursive) {
    OutputDirectories tree;
    // A name that matches no file: only the directories are wanted.
    if (recursive) (void)WalkTree(paths_.outputDir, "/", true, tree);
    for (const std::string& sub : tree.dirs) {
        const std::string dir = sub.empty() ? paths_.outputDir : path::Join(paths_.outputDir, path::WithoutSlash(sub));
        std::vector<std::string> removed;
        if (int err = portivo::RemoveDeadTemporaries(dir, removed))
            throw Failure("cannot remove a temporary file in " + dir + ": " + std::strerror(err));
        if (removed.empty()) continue;
        const std::size_t n = removed.size();
        lines_.Tell("removed " + std::to_string(n) + (n == 1 ? " temporary file" : " temporary files") +
                    " of a copy that a run which ended before it could finish left in " + dir);
    }
}

void WorkArea::Enter(FileServices& files) {
    int status = 0;
    // Nobody else may reach what the archives hold while it is there: a
    // set-uid program of a tar, for one. It may be there, empty.
    if (int err = MakeDirectoryPrivate(paths_.workName))
        throw Failure("cannot make the work directory " + paths_.workDir + " private: " + std::strerror(err));
    HoldDirectory("");
    // Before any job puts a file into it: the lock names the directory this
    // run works in, for the next run to tell whether it is a dead run's.
    LockRecord record;
    record.pid = ProcessId();
    record.jobs = jobs_;
    if (IdentifyFile(paths_.workName, record.work) == 0 && record.work.kind == FileKind::Directory) {
        if (int err = lock_.Write(FormatRecord(record)))
            throw Failure("the work directory's lock cannot be written: " + std::string(std::strerror(err)));
    }
    files.ChangeDir(paths_.workName, status);
    if (status != 0) throw Failure("cannot change into the work directory " + paths_.workDir);
}

void WorkArea::Leave(FileServices& files) {
    int status = 0;
    files.ChangeDir(paths_.savedDirectory, status);
    if (status != 0) throw Failure("cannot change back into " + paths_.savedDirectory);
    files.RemoveDir(paths_.workName, status);  // an empty work directory left behind does no harm
    lock_.Release();
}

void WorkArea::EmptyAfterAStop() {
    std::vector<std::string> left;
    if (ListDirectory(paths_.workDir, left) == 0 && left.empty()) return;
    std::string failed;
    if (int err = EmptyDirectory(paths_.workDir, failed))
        throw Failure("cannot delete " + failed + ": " + std::strerror(err));
}

WorkDirCleanup::~WorkDirCleanup() {
    if (dir_.empty()) return;
    std::string failed;
    try {
        (void)EmptyDirectory(dir_, failed);  // unwinding already: nothing more to report
    } catch (...) {
    }
}

}  // namespace portivo
