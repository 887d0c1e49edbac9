#include "screen/fit_text.h"

#include <gtest/gtest.h>

#include <string>

namespace portivo {
namespace {

const std::string kMark(1, static_cast<char>(kCutMark));

TEST(FitText, ClipKeepsTheStartAndMarksTheCut) {
    const struct {
        std::string text;
        int width;
        std::string want;
    } cases[] = {
        {"in/*.*", 35, "in/*.*"},
        {"exactly", 7, "exactly"},
        {"one more", 7, "one mo" + kMark},
        {"ab", 1, kMark},
        {"abc", 1, kMark},
        {"abc", 0, ""},
        {"abc", -4, ""},
        {"", 5, ""},
        {std::string(974, 'p'), 35, std::string(34, 'p') + kMark},
    };
    for (const auto& c : cases) {
        const std::string got = ClipText(c.text, c.width);
        EXPECT_EQ(got, c.want) << c.text.substr(0, 20) << " in " << c.width;
        EXPECT_LE(static_cast<int>(got.size()), std::max(c.width, 0));
    }
}

TEST(FitText, LongNamesKeepTheirStartAndExtension) {
    const struct {
        std::string name;
        int width;
        std::string want;
    } cases[] = {
        {"reports.zip", 13, "reports.zip"},
        {"thirteen.char", 13, "thirteen.char"},
        {"fourteen.chars", 13, "fourte" + kMark + ".chars"},
        {"a-very-long-archive-name.tar.gz", 13, "a-very-lo" + kMark + ".gz"},
        {"no-extension-at-all", 13, "no-extension" + kMark},
        {".hidden-long-name", 13, ".hidden-long" + kMark},
        {"x.an-extension-longer-than-the-room", 13, "x.an-extensi" + kMark},
        {"abc.defghijk", 11, "a" + kMark + ".defghijk"},
        {"ab.cdefghijkl", 11, "ab.cdefghi" + kMark},
        {"trailing.", 5, "tra" + kMark + "."},
        {"name.7z", 1, kMark},
    };
    for (const auto& c : cases) {
        const std::string got = ShortenName(c.name, c.width);
        EXPECT_EQ(got, c.want) << c.name << " in " << c.width;
        EXPECT_LE(static_cast<int>(got.size()), c.width) << c.name;
    }
}

}  // namespace
}  // namespace portivo
