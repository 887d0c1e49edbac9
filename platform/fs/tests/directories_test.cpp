/*
 * Checks MakeDirectoryIfAbsent on a real file system: 0 whether the directory is made or found,
 * EEXIST where a file holds the name, and ENOENT for an empty path or a missing parent, so parents
 * are not made.
 */
#include "platform/fs/directories.h"

#include "test_support.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace portivo {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(MakeDirectoryIfAbsent, MakesOrFindsADirectoryAndRefusesAnythingElse) {
    TempDir dir;
    const std::string d = (dir / "d").string();
    EXPECT_EQ(MakeDirectoryIfAbsent(d), 0);
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(MakeDirectoryIfAbsent(d), 0);  // already there
    WriteFile(dir / "f", "x");
    EXPECT_EQ(MakeDirectoryIfAbsent((dir / "f").string()), EEXIST);
    EXPECT_EQ(MakeDirectoryIfAbsent(""), ENOENT);
    EXPECT_EQ(MakeDirectoryIfAbsent((dir / "missing" / "d").string()), ENOENT);
}

}  // namespace
}  // namespace portivo
