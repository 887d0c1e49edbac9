// The work directory's services on real directories.
#include "platform/work_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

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
    fs::permissions(outside / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(work / "ro" / "deeper", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(work / "ro", fs::perms::owner_read | fs::perms::owner_exec);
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
    WriteFile(dir / "f", "two");
    FileIdentity again;
    ASSERT_EQ(IdentifyFile((dir / "f").string(), again), 0);
    EXPECT_FALSE(again == f);
}

}  // namespace
}  // namespace portivo
