#include "app/file_lists.h"

#include "platform/fs/files.h"
#include "test_support.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace portivo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

void SetLocalDate(const fs::path& p, int year, int month, int day) {
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&tm), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

std::vector<std::string> List(FileServices& files, const std::string& mask, std::int64_t& total) {
    std::vector<std::string> list(static_cast<std::size_t>(CountMatches(files, mask)) + 1);
    FillFileList(files, mask, list, total);
    return list;
}

TEST(FileListTest, LineLayoutAndTotal) {
    TempDir dir;
    WriteFile(dir / "FOO.ARC", std::string(12345, 'x'));
    SetLocalDate(dir / "FOO.ARC", 1991, 1, 2);
    WriteFile(dir / ".hidden.arc", "x");
    fs::create_directory(dir / "sub.arc");
    FileServices files;
    std::int64_t total = -1;
    auto list = List(files, (dir.path() / "*.arc").string(), total);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "");
    EXPECT_EQ(list[1], "FOO.ARC" + std::string(5, ' ') + std::string(6, ' ') + "12345" + "    01/02/91");
    EXPECT_EQ(list[1].size(), 35u);
    EXPECT_EQ(total, 12345);
    EXPECT_EQ(TotalText(total), "Total bytes  12345");
}

TEST(FileListTest, EmptyAndMissingGiveNoLines) {
    TempDir dir;
    FileServices files;
    std::int64_t total = -1;
    EXPECT_EQ(List(files, (dir.path() / "*.*").string(), total).size(), 1u);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(TotalText(total), "Total bytes  0");
    EXPECT_EQ(List(files, "/nonexistent-portivo/*.*", total).size(), 1u);
}

TEST(FileListTest, LongNamesAndLargeSizesWidenTheirColumns) {
    TempDir dir;
    WriteFile(dir / "short.zip", "abc");
    WriteFile(dir / "a much longer name.zip", "");
    fs::resize_file(dir / "a much longer name.zip", 5'000'000'000);  // sparse: needs 64 bits
    FileServices files;
    std::int64_t total = 0;
    auto list = List(files, (dir.path() / "*.zip").string(), total);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(total, 5'000'000'003);
    EXPECT_EQ(list[1].size(), list[2].size());
    for (const auto& line : {list[1], list[2]}) {
        EXPECT_EQ(line.size(), 22u + 11u + 12u);  // name 22, size " 5000000000" 11, date 12
        EXPECT_EQ(line[22 + 11 + 3], ' ');
    }
    EXPECT_EQ(TotalText(total), "Total bytes  5000000003");
}

// In a window's width, a name longer than the room that the size and the
// date leave is shortened to it (start, mark, extension): every size and
// date stays in its column, and a short list keeps its 12-wide names.
TEST(FileListTest, InAWindowsWidthLongNamesAreShortenedAndTheColumnsStay) {
    const std::string mark(1, '\xAF');
    const struct {
        std::vector<std::string> names;
        std::int64_t size;
        std::vector<std::string> shown;  // in the list's order by name
    } cases[] = {
        {{"FOO.ARC"}, 12345, {"FOO.ARC     "}},
        {{"thirteen1.zip"}, 1, {"thirteen1.zip"}},  // just the room there is
        {{"fourteen-c.zip", "a.zip"}, 7, {"a.zip        ", "fourteen" + mark + ".zip"}},
        {{"a-name-of-some-thirty-characters.tar.gz"}, 99, {"a-name-of" + mark + ".gz"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const std::string& name : c.names) WriteFile(dir / name, std::string(static_cast<std::size_t>(c.size), 'x'));
        FileServices files;
        const std::string mask = (dir.path() / "*.*").string();
        std::vector<std::string> list(static_cast<std::size_t>(CountMatches(files, mask)) + 1);
        std::int64_t total = 0;
        FillFileList(files, mask, list, total, 36);
        std::vector<std::string> lines(list.begin() + 1, list.end());
        std::sort(lines.begin(), lines.end());
        ASSERT_EQ(lines.size(), c.shown.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::string& line = lines[k];
            EXPECT_LE(line.size(), 36u) << line;
            EXPECT_TRUE(line.starts_with(c.shown[k])) << line;
            // The size ends 12 cells before the end, the date fills them.
            const std::string size = " " + std::to_string(c.size);
            EXPECT_EQ(line.substr(line.size() - 12 - size.size(), size.size()), size) << line;
            EXPECT_EQ(line[line.size() - 9], ' ') << line;
            EXPECT_EQ(line[line.size() - 6], '/') << line;
        }
    }
}

TEST(FileListTest, ListHoldsOnlyTheCountedNumber) {
    TempDir dir;
    WriteFile(dir / "a.zip", "a");
    WriteFile(dir / "b.zip", "bb");
    FileServices files;
    std::vector<std::string> list(2);  // room for one
    std::int64_t total = 0;
    FillFileList(files, (dir.path() / "*.zip").string(), list, total);
    EXPECT_FALSE(list[1].empty());
    EXPECT_TRUE(total == 1 || total == 2);
}

// The window lists in the run's order: by the names' bytes, capitals before
// small letters, UTF-8 after ASCII.
TEST(FileListTest, NamesComeInBytewiseOrder) {
    TempDir dir;
    for (const char* name : {"b.zip", "B.zip", "_.zip", "\xc3\xa4.zip", "a.zip", "A10.zip", "A9.zip"})
        WriteFile(dir / name, name);
    FileServices files;
    std::int64_t total = 0;
    auto list = List(files, (dir.path() / "*.zip").string(), total);
    ASSERT_EQ(list.size(), 8u);
    const std::vector<std::string> want = {"A10.zip", "A9.zip", "B.zip", "_.zip", "a.zip", "b.zip",
                                           DisplayName("\xc3\xa4.zip")};
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(list[k + 1].substr(0, want[k].size()), want[k]) << k;

    // With room for two, the first two of that order.
    std::vector<std::string> two(3);
    FillFileList(files, (dir.path() / "*.zip").string(), two, total);
    EXPECT_EQ(two[1].substr(0, 7), "A10.zip");
    EXPECT_EQ(two[2].substr(0, 6), "A9.zip");
    EXPECT_EQ(total, 13);
}

TEST(FormatDateTest, MonthDayAndTwoDigitYear) {
    struct Case {
        int m, d, y;
        const char* text;
    };
    for (const Case& c : {Case {3, 7, 1991, "03/07/91"}, Case {12, 31, 2005, "12/31/05"}, Case {1, 1, 2000, "01/01/00"}}) {
        std::string text(8, ' ');
        FormatDate(c.m, c.d, c.y, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(DisplayNameTest, Utf8BecomesCodePage437) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"\xc3\xbc" "ber.zip", "\x81" "ber.zip"},  // u with diaeresis
        {"\xe2\x82\xac.zip", "?.zip"},             // the euro sign has no glyph here
        {"bad\xff.zip", "bad?.zip"},               // not UTF-8
        {"cut\xc3", "cut?"},
        {"new\nline", "new?line"},
        {"\xc3\xa9t\xc3\xa9", "\x82t\x82"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayName(c.name), c.shown) << c.name;
}

// In a UTF-8 locale a name shows in terminal columns: what the code page has
// as its glyph, the rest as itself, wide ones over two cells.
TEST(DisplayNameTest, InAUtf8LocaleNamesShowAsThemselvesInColumns) {
    const struct {
        std::string name;
        std::string cells;
        LineTexts texts;
    } cases[] = {
        {"plain.txt", "plain.txt", {}},
        {"\xc3\xbc" "ber.zip", "\x81" "ber.zip", {}},                             // the code page's own
        {"\xe6\x97\xa5\xe8\xa8\x98.zip", "????.zip", {{0, "\xe6\x97\xa5", true}, {2, "\xe8\xa8\x98", true}}},
        {"\xf0\x9f\x98\x80!", "?\?!", {{0, "\xf0\x9f\x98\x80", true}}},             // an emoji
        {"e\xcc\x81t\xc3\xa9", "et\x82", {{0, "e\xcc\x81", false}}},               // a combining acute
        {"\xe6\x97\xa5\xcc\x81", "??", {{0, "\xe6\x97\xa5\xcc\x81", true}}},       // on a wide one
        {"\xcc\x81x", "?x", {}},                                                    // on nothing
        {"\xe2\x82\xac.zip", "?.zip", {{0, "\xe2\x82\xac", false}}},               // the euro sign
        {"bad\xff\xe6\x97", "bad???", {}},                                          // no UTF-8
        {"new\nline\xc2\x9b", "new?line?", {}},                                     // controls, C1 too
    };
    for (const auto& c : cases) {
        const ShownText got = ShownName(c.name);
        EXPECT_EQ(got.cells, c.cells) << c.name;
        EXPECT_EQ(got.texts, c.texts) << c.name;
    }
}

// The columns stay aligned: the size and the date start in the same cell on
// every line, whatever the names' characters, and the texts ride along with
// the cut.
TEST(FileListTest, WithTextsTheColumnsAreCountedInCells) {
    TempDir dir;
    const std::string wide = "\xe5\x86\x99\xe7\x9c\x9f";  // 写真: four columns
    WriteFile(dir / "ascii-name.zip", "1");
    WriteFile(dir / (wide + ".zip"), "22");
    WriteFile(dir / (wide + wide + wide + wide + "-long.zip"), "333");
    FileServices files;
    std::vector<std::string> list(4);
    std::vector<LineTexts> texts;
    std::int64_t total = 0;
    FillFileList(files, (dir.path() / "*.zip").string(), list, total, 38, NameFit::KeepExtension, &texts);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(total, 6);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(list[static_cast<std::size_t>(k)].size(), list[1].size()) << list[static_cast<std::size_t>(k)];
        EXPECT_EQ(list[static_cast<std::size_t>(k)].find('/'), list[1].find('/')) << list[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(list[1].substr(0, 14), "ascii-name.zip");
    EXPECT_TRUE(texts[1].empty());
    // 38 cells less 11 of size and 12 of date leave 15 for the name.
    EXPECT_EQ(list[2].substr(0, 9), "????.zip ");
    ASSERT_EQ(texts[2].size(), 2u);
    EXPECT_EQ(texts[2][1], (LineText {2, "\xe7\x9c\x9f", true}));
    EXPECT_EQ(list[3].substr(0, 16), "??????????" + std::string(1, '\xaf') + ".zip ");
    EXPECT_EQ(texts[3].size(), 5u);
}

}  // namespace
}  // namespace portivo
