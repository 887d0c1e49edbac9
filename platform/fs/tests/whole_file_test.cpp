/*
 * Checks reading a whole file, replacing one, and writing one only where nothing is, each in a
 * fresh temporary directory. ReplaceFile is driven through callbacks that write to the descriptor
 * they get and return a status, and the tests then look at the path, its mode and the entries
 * around it. Statuses are 0 or an errno value throughout. Counting the entries shows whether a
 * temporary was left behind.
 */
#include "platform/fs/whole_file.h"
#include "platform/fs/replace_file.h"

#include "platform/io/write_all.h"
#include "test_support.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Counts every name in the directory, including those that begin with a dot, and a link as one
// entry.
std::size_t Entries(const TempDir& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

TEST(ReadWholeFileTest, GivesEveryByteOrAnErrno) {
    TempDir dir;
    std::string bytes(100'000, '\0');
    // As 7 is odd, each run of 256 bytes holds every byte value once, zero included, so text
    // handling that stops at a zero byte would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    WriteFile(dir / "f", bytes);
    // Must be replaced by the contents, not added to; the empty file below checks the same with
    // the earlier bytes still in text.
    std::string text = "left over";
    EXPECT_EQ(ReadWholeFile((dir / "f").string(), text), 0);
    EXPECT_EQ(text, bytes);
    WriteFile(dir / "empty", "");
    EXPECT_EQ(ReadWholeFile((dir / "empty").string(), text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadWholeFile((dir / "missing").string(), text), ENOENT);
    EXPECT_EQ(ReadWholeFile(dir.path().string(), text), EISDIR);
}

TEST(ReplaceFileTest, AWriteThatFailsLeavesTheOldFileAndNoTrace) {
    TempDir dir;
    const std::string path = (dir / "f").string();
    WriteFile(path, "old");
    // The callback writes part of the data and then reports failure itself. Its own status is what
    // ReplaceFile has to return.
    const int err = ReplaceFile(path, [](int fd) {
        (void)WriteAll(fd, "half of the new");
        return ENOSPC;
    });
    EXPECT_EQ(err, ENOSPC);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(Entries(dir), 1u);
    EXPECT_EQ(ReplaceFile((dir / "no dir" / "f").string(), [](int) { return 0; }), ENOENT);
}

TEST(ReplaceFileTest, ALinkIsReplacedOrWrittenThroughAsAsked) {
    for (bool through : {false, true}) {
        TempDir dir;
        WriteFile(dir / "real", "old");
        fs::create_symlink("real", dir / "link");
        ReplaceOptions how;
        how.throughLink = through;
        ASSERT_EQ(ReplaceFile((dir / "link").string(), [](int fd) { return WriteAll(fd, "new") ? 0 : errno; }, how), 0);
        // Without throughLink the link gives way to a regular file and real keeps "old"; with it
        // the link stays and real is replaced. Reading by the link's name gives "new" in both
        // cases, and there are two entries either way.
        EXPECT_EQ(fs::is_symlink(dir / "link"), through);
        EXPECT_EQ(ReadFile(dir / "real"), through ? "new" : "old");
        EXPECT_EQ(ReadFile(dir / "link"), "new");
        EXPECT_EQ(Entries(dir), 2u);
    }
}

TEST(ReplaceFileTest, TheModeIsKeptOnlyWhenAsked) {
    // The mask is fixed so that the default mode can be known: 0666 less 022 is 0644. The file's
    // 0604 differs from that, which tells a kept mode from a fresh one.
    const mode_t mask = ::umask(022);
    for (bool keep : {false, true}) {
        TempDir dir;
        const std::string path = (dir / "f").string();
        WriteFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
        ReplaceOptions how;
        how.keepAttributes = keep;
        // The callback writes nothing, so the size of 0 checked below shows that the file really
        // was replaced.
        ASSERT_EQ(ReplaceFile(path, [](int) { return 0; }, how), 0);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, keep ? 0604u : 0644u);
        EXPECT_EQ(st.st_size, 0);
    }
    // A new file takes the umask either way.
    TempDir dir;
    // With no old file there is no mode to keep, so the option changes nothing here.
    ReplaceOptions how;
    how.keepAttributes = true;
    ASSERT_EQ(ReplaceFile((dir / "new").string(), [](int) { return 0; }, how), 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::umask(mask);
}

// Nothing by the name is ever written through or over: not a file, not a
// link (even one to nowhere, which would create its target).
TEST(WriteNewFileTest, WritesOnlyWhereNothingIs) {
    TempDir dir;
    EXPECT_EQ(WriteNewFile((dir / "new").string(), "bytes\n"), 0);
    EXPECT_EQ(ReadFile(dir / "new"), "bytes\n");
    EXPECT_EQ(WriteNewFile((dir / "new").string(), "other"), EEXIST);
    EXPECT_EQ(ReadFile(dir / "new"), "bytes\n");
    // The name is taken by the link although its target does not exist; creating through it would
    // make nowhere appear.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(WriteNewFile((dir / "dangling").string(), "x"), EEXIST);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    fs::create_symlink(dir / "new", dir / "to-new");
    EXPECT_EQ(WriteNewFile((dir / "to-new").string(), "x"), EEXIST);
    EXPECT_EQ(ReadFile(dir / "new"), "bytes\n");
    EXPECT_EQ(WriteNewFile((dir / "no-such-dir" / "f").string(), "x"), ENOENT);
}

}  // namespace
}  // namespace portivo
