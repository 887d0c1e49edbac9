// The screen on terminals of the sizes people use: the design's at 80 x 24
// and 80 x 25, the whole terminal above that, and a resize in any state
// redrawing in the new layout.
#include "interactive_fixture.h"

#include <algorithm>

namespace portivo {

namespace {

struct Size {
    int cols, rows;
};
constexpr Size kSizes[] = {{80, 24}, {80, 25}, {132, 43}, {200, 60}};

// The glyphs of a row of the pane, one string each (the frames are UTF-8).
std::vector<std::string> Glyphs(const std::string& row) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < row.size();) {
        const auto b = static_cast<unsigned char>(row[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        out.push_back(row.substr(i, n));
        i += n;
    }
    return out;
}

std::string LongName(int k) {
    return "photos_2023_summer_holiday_part" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".zip";
}

class Layout : public Interactive {
protected:
    // Sixty files in the output directory with long names, empty so that
    // the output window's total stays 0.
    void MakeFiles() {
        for (int k = 1; k <= 60; ++k) WriteFile(demo_ / "out" / LongName(k), "");
    }
    void ResizeTo(Size s) {
        pane().Tmux("resize-window -t t -x " + std::to_string(s.cols) + " -y " + std::to_string(s.rows));
    }
    // The main screen laid out for s: the title box across the width, the
    // windows' bottom frames on the row above the last (24 at 80 x 24) with
    // the totals on them, the output window's frame at the right edge.
    // totals: how many windows show theirs (a window being scrolled shows
    // none); 0: the bottom row is not looked at (at 80 x 24 the options
    // menu's status line stands over it).
    ::testing::AssertionResult LaidOutFor(Size s, int totals = 2) {
        const int shown = std::min(s.rows, 25) == 24 ? 24 : s.rows;
        const int totalRow = s.rows <= 25 ? 24 : s.rows - 1;
        std::string why;
        const bool ok = TmuxPane::WaitUntil([&] {
            const std::vector<std::string> rows = pane().Rows();
            if (static_cast<int>(rows.size()) < std::min(shown, totalRow)) return why = "too few rows", false;
            const std::vector<std::string> top = Glyphs(rows[0]);
            if (static_cast<int>(top.size()) != s.cols || top.front() != "┌" || top.back() != "┐")
                return why = "title box: " + rows[0], false;
            if (totals == 0) return true;
            const std::string& total = rows[static_cast<std::size_t>(totalRow - 1)];
            int found = 0;
            for (std::size_t at = total.find("Total bytes"); at != std::string::npos; at = total.find("Total bytes", at + 1))
                ++found;
            if (found != totals) return why = "totals: " + total, false;
            const std::vector<std::string> frame = Glyphs(total);
            if (static_cast<int>(frame.size()) != s.cols || frame.back() != "┘" ||
                frame[static_cast<std::size_t>(s.cols / 2 - 1)] != "┘" || frame.front() != "└")
                return why = "bottom frames: " + total, false;
            return true;
        });
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << s.cols << " x " << s.rows << ": " << why << "\n" << pane().Screen();
    }
};

}  // namespace

TEST_F(Layout, EachSizeUsesTheWholeTerminalAboveTheDesignsScreen) {
    MakeFiles();
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.cols) + " x " + std::to_string(s.rows));
        Start("", "", s.rows, s.cols);
        EXPECT_TRUE(LaidOutFor(s));
        const std::string screen = pane().Screen();
        const std::vector<std::string> rows = pane().Rows();
        const int listed = static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const std::string& r) {
            return r.find("photos_") != std::string::npos;
        }));
        if (s.rows <= 25) {
            // The design's screen: 18 rows of files, names kept to their
            // start and extension.
            EXPECT_EQ(listed, 18) << screen;
            EXPECT_NE(screen.find("│ photos_2».zip "), std::string::npos) << screen;
            EXPECT_EQ(screen.find(LongName(1)), std::string::npos) << screen;
        } else {
            // As many rows as the terminal leaves, and the names whole.
            EXPECT_EQ(listed, s.rows - 7) << screen;
            EXPECT_NE(screen.find(LongName(1) + " "), std::string::npos) << screen;
        }
        pane().Keys("Escape");
        EXPECT_EQ(ExitStatus(), "0\n");
        fs::remove(File("status"));
        pane().Close();
    }
}

TEST_F(Layout, NamesLongerThanTheColumnKeepBothEndsAboveTheDesignsScreen) {
    // Two names that differ only near their ends, too long for either size.
    const std::string stem(120, 'x');
    WriteFile(demo_ / "out" / ("a" + stem + "_part1.zip"), "");
    WriteFile(demo_ / "out" / ("a" + stem + "_part2.zip"), "");
    Start("", "", 43, 132);
    const std::string screen = pane().Screen();
    for (const char* end : {"x_part1.zip ", "x_part2.zip "}) {
        const std::vector<std::string> rows = pane().Rows();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const std::string& r) { return r.find(end) != std::string::npos; });
        ASSERT_NE(row, rows.end()) << end << "\n" << screen;
        EXPECT_NE(row->find("│ axxxx"), std::string::npos) << *row;
        EXPECT_NE(row->find("»"), std::string::npos) << *row;
    }
    // Scrolled, the window shows the names whole, sideways with End.
    pane().Keys("Right");
    pane().Keys("Enter");
    pane().Keys("End");
    EXPECT_TRUE(pane().WaitFor("x_part1.zip ")) << pane().Screen();
    EXPECT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("»x_part1") == std::string::npos; }))
        << pane().Screen();
    pane().Keys("Home");
    EXPECT_TRUE(pane().WaitFor("axxxxxxxx")) << pane().Screen();
    pane().Keys("Escape");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// Every size to every other: the sequence passes each ordered pair once.
constexpr int kTour[] = {0, 1, 2, 3, 0, 2, 1, 3, 2, 0, 3, 1, 0};

// Sixty long names that differ in their first characters, so that the
// design's cut names (start and extension) still tell them apart.
std::string NumberedName(int k) {
    return "part" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "_photos_2023_summer_holiday.zip";
}

// At 80 x 24 and 80 x 25 the window shows the design's cut names; above,
// whole ones. Each look ends the tour when it fails, so that a fault waits
// out one look's bound, not every look's.
TEST_F(Layout, AResizeInTheFileWindowLaysItOutAgainFromEachSizeToEachOther) {
    for (int k = 1; k <= 60; ++k) WriteFile(demo_ / "out" / NumberedName(k), "");
    Start("", "", kSizes[0].rows, kSizes[0].cols);
    Expect("Right", "Access the File Information window");
    pane().Keys("Enter");
    pane().Keys("PgDn");
    ASSERT_TRUE(pane().WaitFor("part19_p».zip ")) << pane().Screen();
    for (int k : kTour) {
        const Size s = kSizes[k];
        SCOPED_TRACE(std::to_string(s.cols) + " x " + std::to_string(s.rows));
        ResizeTo(s);
        ASSERT_TRUE(LaidOutFor(s, 1));
        ASSERT_TRUE(pane().WaitFor(s.rows > 25 ? "_photos_2023_summer_holiday.zip " : "_p».zip ")) << pane().Screen();
        // Still scrolling: the window moves on by line, down, but up at
        // 200 x 60, where all that lies below is already in view.
        const std::string before = pane().Screen();
        pane().Keys(s.rows == 60 ? "Up" : "Down");
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() != before; })) << before;
    }
    pane().Keys("Escape");
    EXPECT_TRUE(LaidOutFor(kSizes[0]));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Layout, AResizeInTheOptionsMenuKeepsItInItsPlaceFromEachSizeToEachOther) {
    MakeFiles();
    Start("", "", kSizes[0].rows, kSizes[0].cols);
    Expect("d", "saVe configuration");
    const std::vector<std::string> menu = pane().Rows();
    auto menuRows = [](const std::vector<std::string>& rows) {
        std::vector<std::string> kept;
        // Each row's cells from the menu's left frame to its right one.
        for (const std::string& row : rows) {
            const std::vector<std::string> g = Glyphs(row);
            std::size_t from = g.size(), to = 0;
            for (std::size_t c = 0; c < g.size(); ++c) {
                if (from == g.size() && (g[c] == "╔" || g[c] == "║" || g[c] == "╚")) from = c;
                if (g[c] == "╗" || g[c] == "║" || g[c] == "╝") to = c;
            }
            kept.push_back("");
            for (std::size_t c = from; c <= to && c < g.size(); ++c) kept.back() += g[c];
        }
        kept.resize(std::min<std::size_t>(kept.size(), 23));
        return kept;
    };
    for (int k : kTour) {
        const Size s = kSizes[k];
        SCOPED_TRACE(std::to_string(s.cols) + " x " + std::to_string(s.rows));
        ResizeTo(s);
        EXPECT_TRUE(LaidOutFor(s, s.rows != 24 ? 2 : 0));
        // The menu keeps the design's place from the top left, whole.
        EXPECT_EQ(menuRows(pane().Rows()), menuRows(menu)) << pane().Screen();
    }
    pane().Keys("Escape");
    ResizeTo(kSizes[3]);
    EXPECT_TRUE(LaidOutFor(kSizes[3]));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// Columns each glyph of a pane's row starts in, from 1, and the row's width:
// the CJK and emoji of these tests take two, a combining accent none.
std::vector<int> Columns(const std::vector<std::string>& glyphs, int& width) {
    std::vector<int> at;
    width = 0;
    for (const std::string& g : glyphs) {
        at.push_back(width + 1);
        const auto lead = static_cast<unsigned char>(g[0]);
        if (g.size() == 2 && (lead == 0xCC || lead == 0xCD)) continue;
        width += g.size() == 4 || (g.size() == 3 && lead >= 0xE3 && lead <= 0xED) ? 2 : 1;
    }
    return at;
}

// Names of the other scripts, after the long ones in the byte order.
const std::vector<std::string> kWorldNames = {
    "r\xc3\xa9sum\xc3\xa9.zip",                              // résumé, letters of the code page
    "re\xcc\x81sume\xcc\x81_combining.zip",                   // the same with combining acutes
    "\xe5\x86\x99\xe7\x9c\x9f_2023_\xe5\xa4\x8f.zip",        // 写真_2023_夏.zip
    "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe4\xbb\xb6.zip",  // 中文文件.zip
    "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe5\x90\x8d.zip",  // 中文文名.zip: differs in the last
    "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4.zip",              // 한국어.zip
    "\xf0\x9f\x98\x80_smile.zip",                            // 😀_smile.zip
};

// In a UTF-8 locale names show as themselves, wide characters over two
// cells, and the sizes, dates and frames stay in their columns, at each size.
TEST_F(Layout, NamesOfEveryScriptShowAsThemselvesWithTheColumnsInLine) {
    for (int k = 1; k <= 60 - static_cast<int>(kWorldNames.size()); ++k) WriteFile(demo_ / "out" / LongName(k), "");
    for (const std::string& name : kWorldNames) WriteFile(demo_ / "out" / name, "");
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.cols) + " x " + std::to_string(s.rows));
        Start("", "", s.rows, s.cols);
        Expect("Right", "Access the File Information window");
        pane().Keys("Enter");
        pane().Keys("C-End");
        // Whole above the design's size, as the window scrolls; cut to their
        // start and extension on the design's screen.
        const std::vector<std::string> shown =
            s.rows > 25 ? kWorldNames
                        : std::vector<std::string> {"r\xc3\xa9sum\xc3\xa9.zip", "re\xcc\x81sume\xcc\x81_c\xc2\xbb.zip",
                                                    "\xe5\x86\x99\xe7\x9c\x9f_202\xc2\xbb.zip",
                                                    "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe4\xbb\xb6.zip",
                                                    "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe5\x90\x8d.zip",
                                                    "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4.zip",
                                                    "\xf0\x9f\x98\x80_smile.zip"};
        for (const std::string& name : shown) ASSERT_TRUE(pane().WaitFor("\xe2\x94\x82 " + name + " ")) << name << "\n" << pane().Screen();
        ASSERT_TRUE(LaidOutFor(s, 1));
        // Every row of the output window: its date and its right frame in
        // the same columns as on the others, the row as wide as the pane.
        int date = 0, rows = 0;
        for (const std::string& row : pane().Rows()) {
            if (row.find(".zip ") == std::string::npos) continue;
            const std::vector<std::string> g = Glyphs(row);
            int width = 0;
            const std::vector<int> at = Columns(g, width);
            EXPECT_EQ(width, s.cols) << row;
            EXPECT_EQ(g.back(), "\xe2\x94\x82") << row;
            const auto slash = std::find(g.rbegin(), g.rend(), "/");
            ASSERT_NE(slash, g.rend()) << row;
            const int column = at[static_cast<std::size_t>(g.rend() - slash - 1)];
            if (date == 0) date = column;
            EXPECT_EQ(column, date) << row;
            ++rows;
        }
        EXPECT_EQ(rows, s.rows <= 25 ? 18 : s.rows - 7) << pane().Screen();
        // Back at the bar, the window in the panel's colours again: the names
        // stay themselves.
        pane().Keys("Escape");
        ASSERT_TRUE(pane().WaitFor("Total bytes  0")) << pane().Screen();
        for (const std::string& name : shown) EXPECT_TRUE(pane().WaitFor("\xe2\x94\x82 " + name + " ")) << name << "\n" << pane().Screen();
        pane().Keys("Escape");
        EXPECT_EQ(ExitStatus(), "0\n");
        fs::remove(File("status"));
        pane().Close();
    }
}

}  // namespace portivo
