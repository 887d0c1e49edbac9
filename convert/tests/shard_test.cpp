#include "convert/shard.h"

#include <gtest/gtest.h>
#include <set>

namespace portivo {
namespace {

TEST(Shard, TheHashIsFnv1a64SoOtherToolsCanComputeIt) {
    EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ULL);
    // Bytes, not characters: no case folding, no decoding.
    EXPECT_NE(Fnv1a64("A.7z"), Fnv1a64("a.7z"));
    EXPECT_EQ(ShardOf("foobar", 7), static_cast<int>(0x85944171f73967e8ULL % 7));
}

TEST(Shard, EveryNameFallsInExactlyOneShardAndOneShardTakesAll) {
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "archive-" + std::to_string(i) + ".7z";
        EXPECT_EQ(ShardOf(name, 1), 0);
        int k = ShardOf(name, 4);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 4);
        seen.insert(k);
    }
    EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace portivo
