/*
 * Checks the path functions as plain string work, touching no file. DirectoryPart keeps the last
 * slash, whereas ParentOf drops it, and Join puts back what BaseName and ParentOf took apart.
 */
#include "platform/fs/path.h"

#include <gtest/gtest.h>

namespace portivo {
namespace {

TEST(DirectoryPartTest, UpToTheLastSlash) {
    EXPECT_EQ(DirectoryPart("/in/sub/*.zip"), "/in/sub/");
    EXPECT_EQ(DirectoryPart("*.zip"), "");
    EXPECT_EQ(DirectoryPart("/"), "/");
}

TEST(PathTest, BaseNameAndParentLeaveATrailingSlashAside) {
    struct Case {
        const char* path;
        const char* base;
        const char* parent;
    };
    // Only one separating slash is dropped, so "a//b" has the parent "a/". A bare name has the
    // parent ".", never an empty string.
    const Case cases[] = {
        {"a/b", "b", "a"},         {"a/b/", "b", "a"},     {"/a", "a", "/"},
        {"name", "name", "."},     {"/in/sub/x.zip", "x.zip", "/in/sub"},
        {"./x", "x", "."},         {"a//b", "b", "a/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path::BaseName(c.path), c.base) << c.path;
        EXPECT_EQ(path::ParentOf(c.path), c.parent) << c.path;
    }
}

TEST(PathTest, JoinPutsOneSlashBetween) {
    EXPECT_EQ(path::Join("out", "a.zip"), "out/a.zip");
    EXPECT_EQ(path::Join("out/", "a.zip"), "out/a.zip");
    EXPECT_EQ(path::Join("/", "a.zip"), "/a.zip");
    // An empty directory is not the current one: the result starts at the root.
    EXPECT_EQ(path::Join("", "a.zip"), "/a.zip");
    EXPECT_EQ(path::Join(path::ParentOf("in/x.zip"), path::BaseName("in/x.zip")), "in/x.zip");
}

}  // namespace
}  // namespace portivo
