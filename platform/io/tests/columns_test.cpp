// Terminal columns of UTF-8 text: what the progress line is cut to.
#include "platform/io/columns.h"

#include <gtest/gtest.h>

namespace portivo {
namespace {

TEST(TextColumns, WideCharactersTakeTwoAndCombiningOnesNone) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"plain.zip", 9},
        {"\xc3\xbc" "ber.zip", 8},                          // ü: one column, two bytes
        {"\xe4\xb8\xad\xe6\x96\x87.zip", 8},                // 中文: two columns each
        {"\xf0\x9f\x98\x80", 2},                            // an emoji
        {"e\xcc\x81", 1},                                   // e and a combining acute
        {"\xef\xbc\xa1", 2},                                // a fullwidth A
        {"latin1 \xe9t\xe9", 10},                           // not UTF-8: a column a byte
        {"\xe4\xb8", 2},                                    // a character cut short
    };
    for (const auto& [text, columns] : cases) EXPECT_EQ(TextColumns(text), columns) << text;
}

TEST(TextColumns, FirstColumnsNeverSplitsAWideCharacter) {
    const std::string wide = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97";  // 中文字
    const std::tuple<std::string, std::size_t, std::string> cases[] = {
        {wide, 0, ""},
        {wide, 1, ""},
        {wide, 2, "\xe4\xb8\xad"},
        {wide, 3, "\xe4\xb8\xad"},
        {wide, 4, "\xe4\xb8\xad\xe6\x96\x87"},
        {wide, 6, wide},
        {"abc", 2, "ab"},
        {"ae\xcc\x81x", 2, "ae\xcc\x81"},  // the accent goes with its e
        {"ab", 5, "ab"},
    };
    for (const auto& [text, width, first] : cases) {
        EXPECT_EQ(FirstColumns(text, width), first) << text << " " << width;
        EXPECT_LE(TextColumns(FirstColumns(text, width)), width) << text << " " << width;
    }
}

}  // namespace
}  // namespace portivo
