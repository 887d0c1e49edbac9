// The text helpers: control characters shown, upper case.
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace portivo {
namespace {

TEST(ShowControls, ControlCharactersBecomeVisibleAndTheRestStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.zip", "plain name.zip"},
        {"\x1b]2;title\x07x.zip", "^[]2;title^Gx.zip"},
        {"\x1b[2J", "^[[2J"},
        {std::string("a\0b", 3), "a^@b"},
        {"tab\there\r\n", "tab^Ihere^M^J"},
        {"del\x7f", "del^?"},
        {"csi\x9b" "2J", "csi\\x9b2J"},              // a raw C1 byte
        {"csi\xc2\x9b" "2J", "csi\\x9b2J"},          // the same as UTF-8
        {"\xc3\xbcnic\xc3\xb6" "de \xe2\x82\xac", "\xc3\xbcnic\xc3\xb6" "de \xe2\x82\xac"},
        {"latin1 \xe9t\xe9", "latin1 \xe9t\xe9"},  // not UTF-8, but no control either
    };
    for (const auto& [in, shown] : cases) EXPECT_EQ(ShowControls(in), shown) << in;
}

// The names a report gives in hexadecimal too, and an @ list cannot carry.
TEST(TextTest, IsUtf8IsStrict) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain.zip", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xef\xbb\xbf" "bom", true},
        {"\xf4\x8f\xbf\xbf", true},    // U+10FFFF, the last
        {"caf\xe9", false},               // Latin-1
        {"\xc0\xaf", false},             // overlong /
        {"\xe0\x80\xaf", false},        // overlong / in three bytes
        {"\xf0\x80\x80\xaf", false},    // and in four
        {"\xed\xa0\x80", false},         // a surrogate half
        {"\xf4\x90\x80\x80", false},    // past U+10FFFF
        {"\xe2\x82", false},             // cut short
        {"\x80", false},                  // a lone continuation byte
    };
    for (const auto& [text, utf8] : cases) EXPECT_EQ(IsUtf8(text), utf8) << text;
}

TEST(TextTest, UpperCase) {
    std::string v = "Color 7z \x82t\xc3\xa9";
    UpperCaseText(v);
    EXPECT_EQ(v, "COLOR 7Z \x82T\xc3\xa9");
    std::string empty;
    UpperCaseText(empty);
    EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace portivo
