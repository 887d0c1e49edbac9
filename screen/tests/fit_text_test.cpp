/*
 * Checks how texts too wide for their room are cut: at the end, before a file extension, or in the
 * middle. The plain string functions are tried by tables of text, width and wanted result. The
 * last test passes the cuts of NameCut, MiddleCut and ClipCut to CutText, on cells that carry wide
 * characters.
 */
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
        // A negative width counts as no room, so the limit is taken as at least 0.
        EXPECT_LE(static_cast<int>(got.size()), std::max(c.width, 0));
    }
}

// The mark and the last extension are paid for first and the start gets the rest: of 13 cells,
// .chars takes 6 and the mark 1, which leaves 6 for fourte. An extension that would leave no room
// for the start is given up, as with ab.cdefghijkl in 11, and a leading dot does not begin one.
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

// Cells that show texts of their own are cut as the bytes are, the texts
// moving with the kept end; half a wide character left by a cut is blank.
TEST(FitText, CutsTakeTheCellsTextsAlong) {
    const LineText ri {2, "\xe6\x97\xa5", true};     // 日 in cells 2 and 3
    const LineText zhong {6, "\xe4\xb8\xad", true};  // 中 in cells 6 and 7
    const ShownText name {"ab??cd??.zip", {ri, zhong}};
    const ShownText shorter {"ab??cd??z", {ri, zhong}};
    const struct {
        const ShownText& text;
        Cut cut;
        std::string cells;
        LineTexts texts;
    } cases[] = {
        {name, NameCut(name.cells, 12), "ab??cd??.zip", {ri, zhong}},
        {name, NameCut(name.cells, 9), "ab??" + kMark + ".zip", {ri}},
        {name, NameCut(name.cells, 8), "ab " + kMark + ".zip", {}},
        {name, MiddleCut(name.cells.size(), 7), "ab " + kMark + "zip", {}},
        {shorter, MiddleCut(shorter.cells.size(), 6), "ab " + kMark + " z", {}},
        {shorter, MiddleCut(shorter.cells.size(), 8), "ab??" + kMark + "??z", {ri, {5, zhong.utf8, true}}},
        {shorter, ClipCut(shorter.cells.size(), 4), "ab " + kMark, {}},
        {shorter, ClipCut(shorter.cells.size(), 0), "", {}},
    };
    // For shorter in 8 cells the head keeps 4 and the tail 3, so the second character moves from
    // cell 6 to 5. In 6 cells the cuts run through both characters, and the halves left over turn
    // blank.
    for (const auto& c : cases) {
        const ShownText got = CutText(c.text, c.cut);
        EXPECT_EQ(got.cells, c.cells) << c.text.cells << " " << c.cut.head << "+" << c.cut.tail;
        EXPECT_EQ(got.texts, c.texts) << c.text.cells << " " << c.cut.head << "+" << c.cut.tail;
    }
}

}  // namespace
}  // namespace portivo
