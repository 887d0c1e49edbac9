// Files below a directory, with a link swapped in at every place of the path.
#include "platform/fs/beneath.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Reads from the descriptor's current position until read gives 0 or fails, so an error looks like
// the end of the file. The descriptor stays open and is the caller's to close.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// The parameter picks the run: true leaves the environment alone, false names openat2 in
// PORTIVO_TEST_WITHOUT, so each test body runs once under either setting.
class Beneath : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Set before the test body makes its first call, and unset in TearDown so that a later run
        // with true does not inherit it.
        if (!GetParam()) ::setenv("PORTIVO_TEST_WITHOUT", "openat2", 1);
        WriteFile(in_ / "a" / "b" / "x.zip", "inside");
        WriteFile(in_ / "top.zip", "top");
        WriteFile(outside_ / "b" / "x.zip", "outside");
        WriteFile(outside_ / "victim.zip", "victim");
    }
    void TearDown() override { ::unsetenv("PORTIVO_TEST_WITHOUT"); }
    // Declared before the two paths because members are initialised in this order and both are
    // built from it. The directories are siblings, so "../outside" leads from one to the other.
    TempDir dir_;
    const fs::path in_ = dir_ / "in";
    const fs::path outside_ = dir_ / "outside";
};

TEST_P(Beneath, NoLinkOnThePathIsFollowed) {
    // in/a/b swapped for a link to a directory outside, in/a/l a link to a
    // file outside, in/up a link that climbs out.
    fs::rename(in_ / "a" / "b", dir_ / "old-b");
    // The real b has been moved aside first, since a link cannot be made at a name that is taken.
    fs::create_directory_symlink(outside_ / "b", in_ / "a" / "b");
    fs::create_symlink(outside_ / "victim.zip", in_ / "a" / "l.zip");
    fs::create_directory_symlink("..", in_ / "up");
    WriteFile(in_ / "plain" / "x.zip", "plain");
    const std::string dir = in_.string();
    // A link or file standing where a directory is needed gives kLinkOnThePath, while a link as
    // the last part gives ELOOP. For "up/outside/victim.zip", up leads back to the parent of in,
    // so following it would reach the real victim.
    const struct {
        std::string path;
        int status;
    } cases[] = {
        {"top.zip/x", kLinkOnThePath},  // a file where a directory was
        {"plain/x.zip", 0},
        {"top.zip", 0},
        {"a/b/x.zip", kLinkOnThePath},
        {"a/l.zip", ELOOP},
        {"up/outside/victim.zip", kLinkOnThePath},
        {"../outside/victim.zip", EINVAL},
        {"a/./l.zip", EINVAL},
        {"/etc/passwd", EINVAL},
        {"none/x.zip", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts at -1 so that the check after a refusal shows that no descriptor was handed out.
        int fd = -1;
        EXPECT_EQ(OpenBeneath(dir, c.path, O_RDONLY, fd), c.status);
        if (c.status == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(ReadAll(fd), ReadFile(in_ / c.path));
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
        }
        FileIdentity id;
        const int look = IdentifyBeneath(dir, c.path, id);
        if (c.status == 0) {
            EXPECT_EQ(look, 0);
            EXPECT_EQ(id.kind, FileKind::Regular);
            // Removal takes the identity just read; with nothing changed in between it must
            // succeed.
            EXPECT_EQ(RemoveBeneath(dir, c.path, id), 0);
            EXPECT_FALSE(fs::exists(in_ / c.path));
        } else if (c.status == ELOOP) {
            // The link itself is what is there: it can be named, never followed.
            EXPECT_EQ(look, 0);
            EXPECT_EQ(id.kind, FileKind::Link);
        } else if (c.status != ENOENT) {
            EXPECT_EQ(look, c.status);
            // The look failed here, so id describes no file; removal has to refuse the path
            // whatever id holds.
            EXPECT_NE(RemoveBeneath(dir, c.path, id), 0);
        }
    }
    // Two of the refused paths lead to these files through links; their contents show that nothing
    // was removed or written there.
    EXPECT_EQ(ReadFile(outside_ / "victim.zip"), "victim");
    EXPECT_EQ(ReadFile(outside_ / "b" / "x.zip"), "outside");
}

// The name alone does not make it the same file: the second x.zip has other contents, and removal
// with the first one's identity gives ESTALE and leaves it in place.
TEST_P(Beneath, AFileThatChangedIsNotRemoved) {
    FileIdentity before;
    ASSERT_EQ(IdentifyBeneath(in_.string(), "a/b/x.zip", before), 0);
    fs::remove(in_ / "a" / "b" / "x.zip");
    WriteFile(in_ / "a" / "b" / "x.zip", "another");
    EXPECT_EQ(RemoveBeneath(in_.string(), "a/b/x.zip", before), ESTALE);
    EXPECT_EQ(ReadFile(in_ / "a" / "b" / "x.zip"), "another");
}

INSTANTIATE_TEST_SUITE_P(Openat2AndPartByPart, Beneath, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "openat2" : "by_parts"; });

}  // namespace
}  // namespace portivo
