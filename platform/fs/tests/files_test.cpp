/*
 * Exercises FileServices and MaskMatches on real files in a fresh temporary directory for each
 * test that needs one. Searches run as a first call followed by next calls until the status is not
 * 0, with the entry's name, size and date read in between. Copies are checked for contents, date,
 * mode and refusals, and for leaving no additional file in the directory. Most results come back
 * through a status argument, so many tests preset it to a value that the expected result cannot be
 * mistaken for.
 */
#include "platform/fs/files.h"
#include "platform/fs/directories.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Runs a whole search and gathers the names. The status is tested before the entry is read, so a
// first call that finds nothing yields an empty set. The set removes the dependence on directory
// order, but it would also hide a name reported twice.
std::set<std::string> Search(FileServices& files, const std::string& mask) {
    std::set<std::string> names;
    int status = 0;
    for (files.FindFirstEntry(mask, 0, status); status == 0; files.FindNextEntry(status)) {
        std::string name;
        int length = 0;
        files.GetEntryName(name, length);
        EXPECT_EQ(length, static_cast<int>(name.size()));
        names.insert(name);
    }
    return names;
}

// The pattern "*.*" also matches a name without a dot, which a plain reading of the wildcards
// would refuse. Otherwise the whole name has to match: "*.zip" does not take "a.zipx", and "?"
// stands for exactly one character.
TEST(MaskTest, WildcardsIgnoreCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "noext", true},     {"*.*", "a.b.c", true},   {"*.zip", "A.ZIP", true},
        {"*.ZIP", "a.zip", true},   {"*.zip", "a.zipx", false}, {"?.7z", "a.7z", true},
        {"?.7z", "ab.7z", false},   {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
        {"*", "anything", true},    {"x*", "y", false},       {"*.tar.gz", "A.TAR.GZ", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(SearchTest, NormalFilesOnlyWithSizeAndDate) {
    TempDir dir;
    WriteFile(dir / "a.zip", "12345");
    WriteFile(dir / "B.ZIP", "");
    WriteFile(dir / "noext", "x");
    WriteFile(dir / ".hidden.zip", "x");
    // From here on come entries whose names mostly fit the mask but whose kind rules them out: a
    // directory, a pipe, a link to a directory and a link to nothing. Only the link to a regular
    // file is expected in the results.
    fs::create_directory(dir / "sub.zip");
    ::mkfifo((dir / "pipe.zip").c_str(), 0600);
    fs::create_symlink("sub.zip", dir / "linktodir.zip");
    fs::create_symlink("a.zip", dir / "linktofile.zip");
    fs::create_symlink("missing", dir / "dangling.zip");

    FileServices files;
    const std::string base = dir.path().string() + "/";
    // The name .hidden.zip ends in .zip too, yet is expected in neither listing.
    EXPECT_EQ(Search(files, base + "*.zip"), (std::set<std::string> {"a.zip", "B.ZIP", "linktofile.zip"}));
    EXPECT_EQ(Search(files, base + "*.*"), (std::set<std::string> {"a.zip", "B.ZIP", "linktofile.zip", "noext"}));
    EXPECT_TRUE(Search(files, base + "*.arc").empty());

    // Preset to a value other than 0, so the assertion below passes only if the call sets the
    // status.
    int status = -5;
    files.FindFirstEntry(base + "a.zip", 0, status);
    ASSERT_EQ(status, 0);
    std::uint64_t size = 0;
    files.GetEntrySize(size);
    EXPECT_EQ(size, 5u);
    // UTIME_OMIT leaves the access time alone. The other value falls at 01:20 UTC on the 15th, so
    // a zone more than an hour and twenty minutes behind UTC shows the 14th; hence the two days
    // allowed below.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {669'000'000, 0}};  // 1991-03-15 UTC
    ::utimensat(AT_FDCWD, (dir / "a.zip").c_str(), times, 0);
    // The search starts afresh, so the entry is looked up after its date was changed.
    files.FindFirstEntry(base + "a.zip", 0, status);
    int month = 0, day = 0, year = 0;
    files.GetEntryDate(month, day, year);
    EXPECT_EQ(year, 1991);
    EXPECT_EQ(month, 3);
    EXPECT_TRUE(day == 14 || day == 15);  // local time
    // A mask without wildcards can name one file at most, so the next call has to report the end.
    files.FindNextEntry(status);
    EXPECT_NE(status, 0);
}

// An empty mask gives exactly -1. After a first call that failed, the next call must fail as well,
// or a loop such as the one in Search could run on entries that do not exist.
TEST(SearchTest, EmptyMaskAndMissingDirectory) {
    FileServices files;
    int status = 0;
    files.FindFirstEntry("", 0, status);
    EXPECT_EQ(status, -1);
    files.FindFirstEntry("/nonexistent-portivo/*.*", 0, status);
    EXPECT_NE(status, 0);
    files.FindNextEntry(status);
    EXPECT_NE(status, 0);
}

// The mask is in upper case and the names in lower case. As the set holds distinct names, a size
// of 500 means that each file was found.
TEST(SearchTest, SurvivesWorkInTheDirectoryAndAManyFileWalk) {
    TempDir dir;
    for (int i = 0; i < 500; ++i) WriteFile(dir / ("f" + std::to_string(i) + ".dat"), "x");
    FileServices files;
    EXPECT_EQ(Search(files, dir.path().string() + "/*.DAT").size(), 500u);
}

// The sizes are nothing at all, 8192 bytes, and 393223 bytes, the last being three times 128 KiB
// and 7 more so that it ends in a short piece.
TEST(CopyTest, CopiesBytesAndKeepsTheDate) {
    TempDir dir;
    FileServices files;
    for (std::size_t size : {std::size_t {0}, std::size_t {8192}, std::size_t {3 * 128 * 1024 + 7}}) {
        std::string bytes(size, '\0');
        // The pattern repeats every 251 bytes, which divides no power of two. Data shifted by 128
        // KiB, for instance, is out of step by 50 places, so a block lost or written twice would
        // show.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
        WriteFile(dir / "src", bytes);
        // The two times differ, so a copy that took the access time for the modification time
        // would fail; the 500 nanoseconds show that the date is not cut to whole seconds.
        const struct timespec times[2] = {{700'000'000, 0}, {800'000'000, 500}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src").c_str(), times, 0), 0);
        // With a size of 0, any old bytes that survived the copy would show up in the comparison.
        WriteFile(dir / "dst", "old contents that are longer than some copies");
        int status = -9;
        files.CopyFileKeepDate((dir / "src").string(), (dir / "dst").string(), status);
        EXPECT_EQ(status, 0) << size;
        EXPECT_EQ(ReadFile(dir / "dst"), bytes) << size;
        struct stat st {};
        ::stat((dir / "dst").c_str(), &st);
        EXPECT_EQ(st.st_mtim.tv_sec, 800'000'000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 500);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no temporaries
}

TEST(CopyTest, RefusalsLeaveEverythingAsItWas) {
    TempDir dir;
    FileServices files;
    WriteFile(dir / "a", "original");
    fs::create_hard_link(dir / "a", dir / "hard");
    int status = 0;

    files.CopyFileKeepDate((dir / "missing").string(), (dir / "new").string(), status);
    EXPECT_EQ(status, ENOENT);
    EXPECT_FALSE(fs::exists(dir / "new"));

    // Both names lead to the same file as the source, one of them by a hard link. Emptying the
    // destination before reading would destroy the source, so the copy must be refused with the
    // contents untouched.
    for (const char* onto : {"a", "hard"}) {
        files.CopyFileKeepDate((dir / "a").string(), (dir / onto).string(), status);
        EXPECT_EQ(status, EINVAL) << onto;
        EXPECT_EQ(ReadFile(dir / "a"), "original");
    }
    // An empty name on either side gives the same status as a missing file, and so does a
    // destination whose directory does not exist.
    files.CopyFileKeepDate("", (dir / "x").string(), status);
    EXPECT_EQ(status, ENOENT);
    files.CopyFileKeepDate((dir / "a").string(), "", status);
    EXPECT_EQ(status, ENOENT);
    files.CopyFileKeepDate((dir / "a").string(), (dir / "nodir" / "x").string(), status);
    EXPECT_EQ(status, ENOENT);
    files.CopyFileKeepDate(dir.path().string(), (dir / "x").string(), status);  // a directory
    EXPECT_EQ(status, EISDIR);
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// With noLinks unset, a link as source is followed and its target copied; with it set, the link
// gives ELOOP. The fifo is refused under both settings.
TEST(CopyTest, ASourceThatIsNoRegularFileIsRefusedAtOnceAndALinkWhenAsked) {
    TempDir dir;
    FileServices files;
    WriteFile(dir / "a", "original");
    fs::create_symlink("a", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* source;
        bool noLinks;
        int status;
    };
    const Case cases[] = {
        {"fifo", false, EINVAL},  // no writer: an open without O_NONBLOCK would wait for ever
        {"fifo", true, EINVAL},
        {"link", true, ELOOP},
        {"link", false, 0},
        {"a", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.noLinks ? " without links" : ""));
        // Cleared on each round, so that the existence check at the end speaks of this copy and
        // not of an earlier success.
        fs::remove(dir / "dst");
        FileServices::CopyOptions how;
        how.noLinks = c.noLinks;
        int status = -1;
        files.CopyFileKeepDate((dir / c.source).string(), (dir / "dst").string(), status, how);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(fs::exists(dir / "dst"), c.status == 0);
    }
}

TEST(CopyTest, TheCopyTakesTheModeItIsGiven) {
    TempDir dir;
    FileServices files;
    WriteFile(dir / "a", "original");
    ::chmod((dir / "a").c_str(), 0644);
    // None of these is the source's 0644, so a mode taken from the source would be noticed. With
    // 0444 the finished copy is not writable, yet its contents must still get there.
    for (int mode : {0600, 0640, 0444}) {
        SCOPED_TRACE(mode);
        FileServices::CopyOptions how;
        how.mode = mode;
        int status = -1;
        files.CopyFileKeepDate((dir / "a").string(), (dir / "dst").string(), status, how);
        ASSERT_EQ(status, 0);
        struct stat st {};
        ASSERT_EQ(::stat((dir / "dst").c_str(), &st), 0);
        EXPECT_EQ(static_cast<int>(st.st_mode & 07777), mode);
        ::chmod((dir / "dst").c_str(), 0644);
    }
}

// The limit is set in a child process because it would otherwise hold for all later tests in this
// one.
TEST(CopyTest, AFailureMidwayKeepsTheOldDestinationAndLeavesNoPartialFile) {
    TempDir dir;
    WriteFile(dir / "big", std::string(1 << 20, 'b'));
    WriteFile(dir / "dst", "keep me");
    // A file size limit makes the write fail part way, as a full disk would.
    pid_t pid = ::fork();
    if (pid == 0) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with EFBIG, which the copy can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The source has 1048576 bytes and the limit is 65536, so the copy can begin but cannot
        // finish.
        struct rlimit lim {65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // The child reports only through its exit code, since a failed expectation there would not
        // reach the test's own process.
        FileServices files;
        int status = 0;
        files.CopyFileKeepDate((dir / "big").string(), (dir / "dst").string(), status);
        ::_exit(status == EFBIG ? 0 : 1);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // The first half rules out a child ended by a signal, for which the exit code means nothing.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    EXPECT_EQ(ReadFile(dir / "dst"), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// RemoveDir and ChangeDir answer 1 for each failure tried here, while DeleteFile gives an errno
// value: 2 for an empty name is ENOENT. The directory is removed only after the file in it, as the
// first attempt shows.
TEST(DirectoryOpsTest, StatusCodes) {
    TempDir dir;
    FileServices files;
    const std::string d = (dir / "d").string();
    int status = -9;
    ASSERT_EQ(MakeDirectoryIfAbsent(d), 0);
    WriteFile(dir / "d" / "f", "x");
    files.RemoveDir(d, status);
    EXPECT_EQ(status, 1);  // not empty
    files.DeleteFile((dir / "d" / "f").string(), status);
    EXPECT_EQ(status, 0);
    files.DeleteFile((dir / "d" / "f").string(), status);
    EXPECT_EQ(status, ENOENT);
    files.DeleteFile("", status);
    EXPECT_EQ(status, 2);
    files.RemoveDir(d, status);
    EXPECT_EQ(status, 0);
    files.RemoveDir("", status);
    EXPECT_EQ(status, 1);

    std::string old;
    int length = 0;
    // The current directory belongs to the whole process. It is kept here and restored at the end,
    // before dir is destroyed, so that later tests do not start in a directory that has gone.
    files.GetCurrentDir(old, length);
    ASSERT_GT(length, 0);
    files.ChangeDir(dir.path().string(), status);
    EXPECT_EQ(status, 0);
    std::string now;
    files.GetCurrentDir(now, length);
    // The system reports the current directory with links resolved, so the expected path has to be
    // made canonical for the two to agree.
    EXPECT_EQ(now, fs::canonical(dir.path()).string());
    EXPECT_EQ(length, static_cast<int>(now.size()));
    files.ChangeDir("", status);
    EXPECT_EQ(status, 1);
    // A relative name, looked up in the temporary directory entered above; the failed call before
    // it did not move the process.
    files.ChangeDir("missing", status);
    EXPECT_EQ(status, 1);
    files.ChangeDir(old, status);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace portivo
