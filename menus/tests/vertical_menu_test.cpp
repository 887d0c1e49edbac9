// The vertical menu's own rules, on menus of its own: the status lines and
// the hot characters. The program's Options menu is checked with the
// program's texts in app/tests/options_menu_test.cpp.
#include "menus/vertical_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vertical_menu_fixture.h"

namespace portivo {
namespace {

using namespace menutest;

class VerticalMenuTest : public VerticalMenuFixture {
protected:
    int Run(const std::vector<std::string>& keys, MenuParams params, const std::vector<std::string>& captions) {
        return RunMenu(keys, params, captions);
    }
};

TEST_F(VerticalMenuTest, TheStatusLinesFillTheRow) {
    EXPECT_EQ(kMenuStatusLine.size(), 80u);
    EXPECT_EQ(kMenuMoveStatusLine.size(), 80u);
    EXPECT_EQ(kMenuStatusLine.substr(0, 8), " Use \x18 \x19");
    EXPECT_EQ(kMenuMoveStatusLine.substr(0, 22), " MOVE MENU    \x18 \x19 \x1b \x1a ");
}

TEST_F(VerticalMenuTest, HotCharacterRules) {
    // alpha has no capital: "*" in its last column; Beta and Bold share B;
    // "[" counts as a hot character, "@" does not.
    const std::vector<std::string> captions = {"", "Title", "alpha", "Beta", "Bold", "x[y]", "a@c^d"};
    const MenuParams params {.first = 1, .lines = 6};
    const std::vector<KeyCase> table = {
        {"* chooses the entry without a capital", {"*"}, 1},
        {"B chooses the first of two", {"b"}, 2},
        {"[", {"["}, 4},
        {"^ after @", {"^"}, 5},
        {"@ is no hot character", {"@", kEsc}, 6},
    };
    for (const KeyCase& k : table) EXPECT_EQ(Run(k.keys, params, captions), k.choice) << k.what;

    ASSERT_FALSE(shots.empty());
    const Shot& s = shots[0];
    // W = 10 for the closing entry: left 34, top 9, text from row 10, column 36.
    EXPECT_EQ(s.At(9, 34).ch, kTopLeft);
    EXPECT_EQ(s.Text(10, 36, 10), "alpha    *");
    EXPECT_EQ(s.At(10, 45).attr, kHotHighlight);
    EXPECT_EQ(s.At(13, 37).attr, kHot);  // the [ of x[y]
    EXPECT_EQ(s.At(14, 39).attr, kHot);  // the ^ of a@c^d
    EXPECT_EQ(s.At(14, 37).attr, kEntry);
    EXPECT_EQ(s.Text(9, 35, 12), "    Title   ");  // 3.5 blanks: 4
}

}  // namespace
}  // namespace portivo
