// The work directory's services on real directories.
#include "platform/fs/file_identity.h"
#include "platform/fs/walk.h"
#include "platform/fs/tree_contents.h"
#include "platform/fs/directories.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// bits. A failed lstat is recorded without ending the test, and the zeroed st then gives 0.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(FindLinkLeadingOutside, OnlyLinksThatStayBelowTheRootPass) {
    struct Case {
        std::string link;    // below the root
        std::string target;  // as the link holds it
        bool outside;
    };
    // Depth is counted from where the link stands: sub/round starts at 1 and goes 0, 1, 0, 1,
    // never below the root, while sub/up2 goes 0 and then -1. For dangling and loop the kernel's
    // lookup fails with ENOENT and ELOOP, not EXDEV, so they count as inside.
    const Case cases[] = {
        {"in", "a.txt", false},
        {"sub/in", "../a.txt", false},
        {"sub/dir", "../sub", false},
        {"sub/round", "../sub/../a.txt", false},
        {"dangling", "missing/name", false},
        {"loop", "loop", false},
        {"up", "..", true},
        {"sub/up2", "../../x", true},
        {"abs", "/etc", true},
        {"abs-inside", "/", true},
        {"dangling-up", "missing/../../x", true},
        // Lexically inside, but "back" itself climbs one level up.
        {"through", "sub/back/..", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link + " -> " + c.target);
        TempDir dir;
        const fs::path root = dir / "root";
        WriteFile(root / "a.txt", "a");
        fs::create_directories(root / "sub" / "deep");
        // On its own, back is harmless, since from sub its ".." reaches just the root. The link to
        // be reported is therefore through, not back.
        if (c.link == "through") fs::create_symlink("..", root / "sub" / "back");
        fs::create_directories((root / c.link).parent_path());
        fs::create_symlink(c.target, root / c.link);
        std::string link, target;
        ASSERT_EQ(FindLinkLeadingOutside(root.string(), link, target), 0);
        EXPECT_EQ(link, c.outside ? c.link : "");
        if (c.outside) {
            EXPECT_EQ(target, c.target);
        }
    }
}

TEST(FindLinkLeadingOutside, ALinkInsideStaysInsideWhileFilesAreRenamedElsewhere) {
    // Any rename on the system can make the kernel refuse a ".." lookup
    // once; other jobs rename their copies into place all the time.
    TempDir dir;
    const fs::path root = dir / "root";
    WriteFile(root / "data.txt", "d");
    fs::create_directories(root / "sub");
    // The ".." in the target is what exposes the lookup to EAGAIN; ResolvesOutside has to try
    // again instead of reporting the link.
    fs::create_symlink("../data.txt", root / "sub" / "link");
    WriteFile(dir / "a", "");
    std::atomic<bool> done {false};
    std::thread renamer([&] {
        const std::string a = (dir / "a").string(), b = (dir / "b").string();
        while (!done) {
            std::rename(a.c_str(), b.c_str());
            std::rename(b.c_str(), a.c_str());
        }
    });
    int outside = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string link, target;
        ASSERT_EQ(FindLinkLeadingOutside(root.string(), link, target), 0);
        if (!link.empty()) ++outside;
    }
    done = true;
    renamer.join();
    EXPECT_EQ(outside, 0);
}

// Three links lead from work to outside, and the directories around them need their permissions
// repaired first. Emptying must therefore delete the links by name and change neither the files
// nor the modes behind them.
TEST(EmptyDirectory, RepairsWhatIsInsideAndNeverFollowsALinkOut) {
    TempDir dir;
    const fs::path work = dir / "work";
    const fs::path outside = dir / "outside";
    WriteFile(outside / "keep.txt", "keep");
    fs::create_directories(outside / "locked");
    WriteFile(work / "ro" / "deeper" / "f", "x");
    WriteFile(work / "noperm" / "g", "y");
    fs::create_directory_symlink(outside, work / "to-outside");
    fs::create_directory_symlink(outside / "locked", work / "ro" / "to-locked");
    fs::create_symlink(outside / "keep.txt", work / "file-link");
    // A chmod that followed to-locked would turn this 0500 into 0700, which the mode check at the
    // end would catch.
    fs::permissions(outside / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(work / "ro" / "deeper", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(work / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // With no permissions at all, an ordinary user cannot open noperm, so the visit has to grant
    // them before WalkEntries opens the directory.
    fs::permissions(work / "noperm", fs::perms::none);
    // As a tar whose "./" entry is read-only leaves it.
    fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = Snapshot(outside);
    const mode_t lockedMode = ModeOf(outside / "locked");
    const mode_t outsideMode = ModeOf(outside);

    std::string failed;
    EXPECT_EQ(EmptyDirectory(work.string(), failed), 0) << failed;
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(Snapshot(outside), before);
    EXPECT_EQ(ModeOf(outside / "locked"), lockedMode);
    EXPECT_EQ(ModeOf(outside), outsideMode);
    fs::permissions(outside / "locked", fs::perms::owner_all);
}

TEST(EmptyDirectory, AWorkDirectoryThatIsALinkIsNotEntered) {
    TempDir dir;
    WriteFile(dir / "outside" / "keep.txt", "keep");
    fs::create_directory_symlink(dir / "outside", dir / "work");
    std::string failed;
    // EmptyDirectory drops the ENOTDIR of MakeDirectoryUsable; the failure expected here comes
    // from WalkEntries, which opens its root without following a link.
    EXPECT_NE(EmptyDirectory((dir / "work").string(), failed), 0);
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep.txt"));
}

TEST(IdentifyFile, TellsKindsAndChanges) {
    TempDir dir;
    WriteFile(dir / "f", "one");
    fs::create_symlink("f", dir / "l");
    FileIdentity f, l, missing;
    ASSERT_EQ(IdentifyFile((dir / "f").string(), f), 0);
    ASSERT_EQ(IdentifyFile((dir / "l").string(), l), 0);
    ASSERT_EQ(IdentifyFile((dir / "none").string(), missing), 0);
    EXPECT_EQ(f.kind, FileKind::Regular);
    EXPECT_EQ(l.kind, FileKind::Link);
    EXPECT_EQ(missing.kind, FileKind::Missing);
    // Replaced by a file of the same size, as an extraction would.
    fs::remove(dir / "f");
    // Both contents are three bytes long, so the size cannot tell the files apart and the identity
    // has to differ in something else.
    WriteFile(dir / "f", "two");
    FileIdentity again;
    ASSERT_EQ(IdentifyFile((dir / "f").string(), again), 0);
    EXPECT_FALSE(again == f);
}

// Lowers the soft limit of descriptors for its lifetime.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        // Copying old_ keeps the hard limit as it was. An unprivileged process may raise its soft
        // limit only up to the hard one, so lowering both would keep the destructor from restoring
        // the old value.
        rlimit lower = old_;
        lower.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }

private:
    rlimit old_ {};
};

// depth directories named "d", one in the other, below root; returns the
// deepest one's path below root. Made one level at a time: the whole path
// is longer than a system call takes.
std::string MakeDeepTree(const fs::path& root, int depth) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    std::string rel;
    for (int i = 0; i < depth; ++i) {
        EXPECT_EQ(::mkdirat(fd, "d", 0755), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        rel += rel.empty() ? "d" : "/d";
    }
    // Leads two levels up and one down again, to the parent of the deepest directory, so it stays
    // inside; abs is the one link to be reported.
    EXPECT_EQ(::symlinkat("../../d", fd, "inside"), 0);
    EXPECT_EQ(::mkfifoat(fd, "pipe", 0600), 0);
    EXPECT_EQ(::symlinkat("/etc", fd, "abs"), 0);
    int file = ::openat(fd, "file", O_WRONLY | O_CREAT, 0600);
    ::close(file);
    ::close(fd);
    return rel;
}

TEST(DeepTrees, TheChecksAndTheEmptyingHoldNoDescriptorPerLevel) {
    TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root);
    const std::string deepest = MakeDeepTree(root, 1500);
    // Far below the 1500 levels: a walk that kept one descriptor for each would run out with
    // EMFILE. WalkEntries keeps the root and up to 16 levels open between steps.
    DescriptorLimit limit(256);

    std::string link, target, path, kind;
    // The deepest path is 1500 names and 1499 slashes, 2999 characters; with /inside it is 3006,
    // below the 4096 of PATH_MAX, so the kernel can still resolve the link.
    EXPECT_EQ(FindLinkLeadingOutside(root.string(), link, target), 0);
    EXPECT_EQ(link, deepest + "/abs");
    EXPECT_EQ(target, "/etc");
    EXPECT_EQ(FindSpecialFile(root.string(), path, kind), 0);
    EXPECT_EQ(path, deepest + "/pipe");
    EXPECT_EQ(kind, "a FIFO");
    int visited = 0, left = 0;
    EXPECT_EQ(WalkEntries(root.string(), [&](const WalkEntry&) { return ++visited, 0; },
                       [&](const WalkEntry&) { return ++left, 0; }),
              0);
    // The 1500 directories and the four entries in the deepest one: inside, pipe, abs and file.
    // The leave callback runs for directories only, and the root itself gets neither call.
    EXPECT_EQ(visited, 1500 + 4);
    EXPECT_EQ(left, 1500);

    std::string failed;
    EXPECT_EQ(EmptyDirectory(root.string(), failed), 0) << failed;
    EXPECT_TRUE(fs::is_empty(root));
}

TEST(DeepTrees, ALinkTooDeepToResolveIsAnErrorNotAPass) {
    // Long names make the path to the link longer than the kernel resolves.
    TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root);
    // 200 characters fit in one name, but 30 such names with 29 slashes make 6029, and /l brings
    // the path to 6031, beyond PATH_MAX.
    const std::string name(200, 'n');
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    // A relative target without ".." passes the check of its text, so the answer depends on the
    // kernel's lookup, which fails with ENAMETOOLONG.
    ASSERT_EQ(::symlinkat("x", fd, "l"), 0);
    ::close(fd);
    std::string link, target;
    EXPECT_EQ(FindLinkLeadingOutside(root.string(), link, target), ENAMETOOLONG);
    std::string failed;
    // Emptying still works at this depth, since it removes each entry by its bare name from an
    // open directory and hands the kernel no long path.
    EXPECT_EQ(EmptyDirectory(root.string(), failed), 0) << failed;
    EXPECT_TRUE(fs::is_empty(root));
}

TEST(FindSpecialFile, DevicesSocketsAndFifosAreFoundOtherKindsAreNot) {
    struct Case {
        const char* what;
        std::string kind;  // "" when nothing is to be found
    };
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"file", ""}, {"dir", ""}, {"link", ""}, {"fifo", "a FIFO"}, {"socket", "a socket"},
        {"char", "a character device (1, 5)"}, {"block", "a block device (7, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        // Making device nodes takes privilege, so an ordinary user runs the other cases alone.
        if ((what == "char" || what == "block") && !root) continue;
        TempDir dir;
        const fs::path sub = dir / "root" / "sub";
        fs::create_directories(sub);
        WriteFile(dir / "root" / "plain.txt", "x");
        const fs::path at = sub / "entry";
        if (what == "file") WriteFile(at, "f");
        if (what == "dir") fs::create_directories(at);
        // The link points to a device, yet the walk reads the link's own mode, so nothing may be
        // reported.
        if (what == "link") fs::create_symlink("/dev/zero", at);
        if (what == "fifo") {
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        }
        if (what == "char") {
            ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
        }
        if (what == "block") {
            ASSERT_EQ(::mknod(at.c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
        }
        if (what == "socket") {
            int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            const std::string name = at.string();
            // Strictly less leaves room for the closing null byte, which copy does not write and
            // the zeroed addr supplies.
            ASSERT_LT(name.size(), sizeof addr.sun_path);
            name.copy(addr.sun_path, name.size());
            // Binding creates the socket's entry in the directory, and it stays there after the
            // descriptor is closed.
            ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ::close(s);
        }
        std::string path, kind;
        ASSERT_EQ(FindSpecialFile((dir / "root").string(), path, kind), 0);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(path, c.kind.empty() ? "" : "sub/entry");
    }
}

TEST(MakeDirectoryPrivate, MakesOrNarrowsToTheOwnerAloneAndNeverThroughALink) {
    TempDir dir;
    const fs::path fresh = dir / "fresh";
    const fs::path open = dir / "open";
    const fs::path target = dir / "target";
    // The mode create_directories gives depends on the umask, so the chmod calls below set 0755
    // exactly and the narrowing to 0700 shows.
    fs::create_directories(open);
    fs::create_directories(target);
    ::chmod(open.c_str(), 0755);
    ::chmod(target.c_str(), 0755);
    fs::create_directory_symlink(target, dir / "link");
    EXPECT_EQ(MakeDirectoryPrivate(fresh.string()), 0);
    EXPECT_EQ(MakeDirectoryPrivate(open.string()), 0);
    EXPECT_EQ(MakeDirectoryPrivate((dir / "link").string()), ENOTDIR);
    EXPECT_EQ(ModeOf(fresh), 0700u);
    EXPECT_EQ(ModeOf(open), 0700u);
    EXPECT_EQ(ModeOf(target), 0755u);
}

}  // namespace
}  // namespace portivo
