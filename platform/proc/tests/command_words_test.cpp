// A command's words after its line: they reach it as data, and what
// FitsArgumentSpace lets through the system starts.
#include "platform/proc/commands.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <string>
#include <vector>

namespace portivo {
namespace {

std::vector<std::string> Names(std::size_t count) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) words.push_back(std::to_string(i) + std::string(200, 'n'));
    return words;
}

TEST(CommandWords, EachWordReachesTheLineAsData) {
    CommandOptions options;
    options.words = {"a b", "it's \"$HOME\"", "$(false)", "-x", "\n"};
    int status = -1;
    ASSERT_EQ(RunCommand("test $# -eq 5 && test \"$1\" = 'a b' && test \"$2\" = \"it's \\\"\\$HOME\\\"\" && "
                         "test \"$3\" = '$(false)' && test \"$4\" = -x && test \"$5\" = '\n'",
                         options, status),
              0);
    EXPECT_EQ(status, 0);
}

TEST(CommandWords, WhatFitsTheArgumentSpaceStartsAndFarMoreIsRefused) {
    const std::string line = "test $# -gt 0";
    EXPECT_TRUE(FitsArgumentSpace(line, Names(10)));
    // The most names of 200 bytes that it lets through.
    std::size_t low = 10, high = ArgumentSpaceLimit() / 200 + 1;
    ASSERT_FALSE(FitsArgumentSpace(line, Names(high)));
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        (FitsArgumentSpace(line, Names(mid)) ? low : high) = mid;
    }
    CommandOptions options;
    options.words = Names(low);
    int status = -1;
    EXPECT_EQ(RunCommand(line, options, status), 0) << low << " names";
    EXPECT_EQ(status, 0);
    // A megabyte past the most the system takes cannot start.
    options.words = Names(high + (1 << 20) / 200);
    EXPECT_FALSE(FitsArgumentSpace(line, options.words));
    EXPECT_EQ(RunCommand(line, options, status), E2BIG);
    // Nor can one word longer than one argument holds.
    EXPECT_FALSE(FitsArgumentSpace(line, {std::string(CommandLineLimit() + 1, 'w')}));
}

}  // namespace
}  // namespace portivo
