// The descriptor walk and the proof operations on real directories.
#include "platform/fs/proof.h"
#include "platform/fs/file_times.h"
#include "platform/fs/directories.h"
#include "platform/fs/tree_walk.h"
#include "platform/fs/file_identity.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WriteFile;

// Everything the walk reports, and the directories it was asked about.
struct Recorder : TreeVisitor {
    std::set<std::string> skip;  // directory names not to enter
    // Paths relative to the root, in the order the walk gives them; those of directories end in a
    // slash.
    std::vector<std::string> files, entered, unsearchable;
    // With 1, File returns false for the first file, which asks the walk to stop there.
    std::size_t stopAfter = 0;   // files; 0: never stop

    // Compares the directory's own name, not its path, so a name in skip is refused at every
    // depth. A refused directory is not recorded as entered.
    bool Enter(const std::string& path, const DirectoryKey&, const std::string& name, const DirectoryKey&) override {
        if (skip.count(name)) return false;
        entered.push_back(path);
        return true;
    }
    bool File(const std::string& path, std::uint64_t, std::int64_t) override {
        files.push_back(path);
        return stopAfter == 0 || files.size() < stopAfter;
    }
    void Unsearchable(const std::string& path, int err) override {
        unsearchable.push_back(path + ": " + std::to_string(err));
    }
    // Takes a copy, so the recorded order is kept. Sorting is needed because a directory lists its
    // entries in no fixed order.
    std::vector<std::string> Sorted(std::vector<std::string> v) const {
        std::sort(v.begin(), v.end());
        return v;
    }
};

// Of the links, only the one to a regular file is reported; links to directories are not even
// entered, and the one to nothing is passed over. Names beginning with a dot are expected neither
// among the files nor among the directories.
TEST(TreeWalk, FilesOfTheMaskBelowTheRootWithoutFollowingLinksToDirectories) {
    TempDir dir;
    const fs::path root = dir / "root";
    WriteFile(root / "top.zip", "z");
    WriteFile(root / "notes.txt", "t");
    WriteFile(root / "a b" / "ünï.ZIP", "u");
    WriteFile(root / "a b" / "deep" / "x.zip", "x");
    WriteFile(root / ".hidden" / "h.zip", "h");
    WriteFile(root / ".dot.zip", "d");
    WriteFile(root / "skipped" / "s.zip", "s");
    WriteFile(dir / "outside" / "o.zip", "o");
    fs::create_directories(root / "empty");
    fs::create_directory_symlink(dir / "outside", root / "link-out");
    fs::create_directory_symlink("a b", root / "link-in");
    fs::create_symlink("top.zip", root / "file-link.zip");
    fs::create_symlink("missing.zip", root / "dangling.zip");
    fs::create_directory(root / "dir.zip");  // a directory matching the mask is no file

    Recorder r;
    r.skip = {"skipped"};
    ASSERT_EQ(WalkTree(root.string(), "*.zip", true, r), 0);
    // The mask ignores case, so the name ending in .ZIP belongs here. Sorting goes by bytes, which
    // puts "deep" before the name that starts with a letter outside ASCII.
    const std::vector<std::string> want = {"a b/deep/x.zip", "a b/ünï.ZIP", "file-link.zip", "top.zip"};
    EXPECT_EQ(r.Sorted(r.files), want);
    EXPECT_EQ(r.Sorted(r.entered), (std::vector<std::string> {"a b/", "a b/deep/", "dir.zip/", "empty/"}));
    EXPECT_TRUE(r.unsearchable.empty());

    // Without descending, the top alone; subdirectories are still offered.
    Recorder flat;
    // Each visible directory directly below the root is refused, so only files at the top can be
    // reported. The root is given with a trailing slash this time, which must not change the
    // paths.
    flat.skip = {"a b", "dir.zip", "empty", "skipped"};
    ASSERT_EQ(WalkTree(root.string() + "/", "*.zip", true, flat), 0);
    EXPECT_EQ(flat.Sorted(flat.files), (std::vector<std::string> {"file-link.zip", "top.zip"}));
    EXPECT_TRUE(flat.entered.empty());

    // A visitor may end the walk at once.
    Recorder first;
    first.stopAfter = 1;
    // A walk ended by its visitor still returns 0; that status is no sign that everything was
    // seen.
    ASSERT_EQ(WalkTree(root.string(), "*.zip", true, first), 0);
    EXPECT_EQ(first.files.size(), 1u);

    Recorder missing;
    EXPECT_EQ(WalkTree((dir / "nothing").string(), "*", true, missing), ENOENT);
}

// Root reads any directory; the walk runs without that power where it has it.
std::string WithoutOverride() {
    // The commands started by setpriv lose these two capabilities, which let root pass over
    // permission bits. The text ends in a space because the program's name is put right after it;
    // for other users it is empty.
    return ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
}

// One directory cannot be opened at all, the other can be listed but its entries cannot be looked
// up. Both are to be reported with EACCES, and the files beside and after them still found.
TEST(TreeWalk, AnUnreadableDirectoryIsReportedAndTheWalkGoesOn) {
    TempDir dir;
    const fs::path root = dir / "root";
    WriteFile(root / "a" / "before.zip", "1");
    WriteFile(root / "a" / "locked" / "in.zip", "2");
    WriteFile(root / "a" / "noexec" / "in.zip", "3");
    WriteFile(root / "b" / "after.zip", "4");
    ::chmod((root / "a" / "locked").c_str(), 0);
    ::chmod((root / "a" / "noexec").c_str(), 0644);  // names readable, entries not
    // The walk runs in a process of its own, without root's override: the
    // test's own listing program is this binary's sibling.
    RunResult r = RunIn(dir.path(), WithoutOverride() + Sh(TREE_WALK_PROGRAM) + " " + Sh(root.string()) + " '*.zip'");
    ::chmod((root / "a" / "locked").c_str(), 0755);
    ::chmod((root / "a" / "noexec").c_str(), 0755);
    // The permissions were put back before this first assertion, since a failed one leaves the
    // test at once and directories without them could not be emptied by an ordinary user.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "file a/before.zip\n"
              "file b/after.zip\n"
              "unsearchable a/locked/: " + std::to_string(EACCES) + "\n"
              "unsearchable a/noexec/: " + std::to_string(EACCES) + "\n");
}

// Each level adds the three characters "dd/", so the deepest directory lies 9000 characters below
// the root, beyond the 4096 that Linux takes in one path. The walk must therefore reach it without
// ever passing the full path to the system.
TEST(TreeWalk, ThreeThousandLevelsNeedNoRecursionAndNoPathLimit) {
    TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root);
    // Deeper than PATH_MAX allows a path to be: made step by step.
    ASSERT_TRUE(testing::MakeDeepTree(root, 3000, "deep.zip", "x"));
    WriteFile(root / "top.zip", "t");
    Recorder r;
    ASSERT_EQ(WalkTree(root.string(), "*.zip", true, r), 0);
    ASSERT_EQ(r.files.size(), 2u);
    std::string deep;
    for (int i = 0; i < 3000; ++i) deep += "dd/";
    EXPECT_EQ(r.Sorted(r.files), (std::vector<std::string> {deep + "deep.zip", "top.zip"}));
    // One for each level made: the root itself is not offered to Enter.
    EXPECT_EQ(r.entered.size(), 3000u);
    EXPECT_TRUE(r.unsearchable.empty());
    // The tree is removed here by rm, before dir goes out of scope, and the status shows that this
    // worked.
    EXPECT_EQ(RunIn(dir.path(), "rm -rf root").status, 0);
}

TEST(Proof, CompareFilesSyncAndTimes) {
    TempDir dir;
    WriteFile(dir / "a", std::string(200000, 'a') + "end");
    WriteFile(dir / "same", std::string(200000, 'a') + "end");
    WriteFile(dir / "late", std::string(200000, 'a') + "enD");  // differs in the last block only
    WriteFile(dir / "short", std::string(200000, 'a'));
    WriteFile(dir / "empty", "");
    WriteFile(dir / "empty2", "");
    fs::create_symlink("same", dir / "link");
    struct Case {
        std::string a, b;
        int status;
        bool same;
    };
    // The link is refused with ELOOP although its target has equal contents: a comparison must be
    // of the file named, not of one it leads to.
    const Case cases[] = {
        {"a", "same", 0, true},   {"a", "late", 0, false},  {"a", "short", 0, false},
        {"empty", "empty2", 0, true}, {"a", "link", ELOOP, false}, {"a", "missing", ENOENT, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the result has to be set by the call, on
        // errors too, where it must be false.
        bool same = !c.same;
        EXPECT_EQ(CompareFiles((dir / c.a).string(), (dir / c.b).string(), same), c.status) << c.b;
        EXPECT_EQ(same, c.same) << c.b;
    }
    EXPECT_EQ(SyncFileAndDirectory((dir / "a").string()), 0);
    EXPECT_EQ(SyncFileAndDirectory((dir / "missing").string()), ENOENT);

    // This is -86399876543211 nanoseconds. Plain division would give -86399 seconds and a negative
    // remainder, which is no valid nanosecond field; the right split is -86400 seconds and
    // 123456789 nanoseconds.
    const std::int64_t when = -86400LL * 1000000000 + 123456789;  // before the epoch, with nanoseconds
    ASSERT_EQ(SetModificationTime((dir / "a").string(), when), 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, when);
}

TEST(Proof, MakeDirectoryTreeNeverGoesThroughALink) {
    TempDir dir;
    const fs::path base = dir / "out";
    fs::create_directories(base / "have");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", base / "link");
    WriteFile(base / "file", "f");
    std::string failed;
    // Only the parts after the base are made: have exists already, new and deeper do not. On
    // success failed stays empty.
    EXPECT_EQ(MakeDirectoryTree(base.string(), "have/new/deeper/", failed), 0);
    EXPECT_TRUE(fs::is_directory(base / "have" / "new" / "deeper"));
    EXPECT_EQ(failed, "");
    EXPECT_EQ(MakeDirectoryTree(base.string(), "have/new/deeper/", failed), 0);  // already there
    // The link leads to a real directory and is refused all the same, with failed naming the part
    // that stopped the work. That elsewhere stays empty shows that x was not made through it.
    EXPECT_EQ(MakeDirectoryTree(base.string(), "link/x/", failed), ENOTDIR);
    EXPECT_EQ(failed, (base / "link").string());
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(MakeDirectoryTree(base.string(), "file/x/", failed), ENOTDIR);
    // The base itself has to exist; it is not made along with the rest.
    EXPECT_EQ(MakeDirectoryTree((dir / "none").string(), "x/", failed), ENOENT);
}

}  // namespace
}  // namespace portivo
