/*
 * Checks how a settings file is read, decoded and written back. Text becomes numbered values,
 * counted from 1 and closed by an end mark; values 16 to 40 are then decoded into the extraction
 * table, and a saved file must load as the same values. Many cases put fifteen filler values
 * first, so that the next line appended is the first table entry. Near the end the built program
 * is run on a damaged and on a marked file, and the search for the file and the two-way toggles
 * are checked. Files are written only below temporary directories.
 */
#include "convert/config.h"
#include "convert/extraction_table.h"
#include "convert/listing.h"

#include "platform/fs/failure.h"
#include "platform/io/error_line.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/replace_file.h"
#include "platform/text/text.h"
#include "go_run.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace portivo {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Gives an empty string when n is zero or less. The tests use it to reach the limit of 60 values
// and to spell out the empty lines that pad a saved file.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Values 1 up to and including the end mark.
std::vector<std::string> Values(const std::string& text) {
    ConfigLines lines;
    ParseConfigValues(text, lines);
    std::vector<std::string> out;
    // Slot 0 is skipped because values count from 1. The end mark is copied too, spelled as in the
    // text, so an expected list shows both where reading stopped and how the mark was written.
    for (int i = 1; i <= EndMarkIndex(lines); ++i) out.push_back(lines[static_cast<std::size_t>(i)]);
    return out;
}

// One text and the values it must give, the end mark included; the name is printed when the two
// differ.
struct ValueCase {
    const char* name;
    std::string text;
    std::vector<std::string> values;
};

TEST(ValueRule, ReadsValuesAsTheRuleSays) {
    // Two kinds of literal need care here. A text with a NUL is given its length, since a plain C
    // string would stop at that byte: the 8 covers the written NUL and the literal's own
    // terminator. And "\xBF" "b" is split in two because b is a hex digit and would otherwise be
    // taken into the escape.
    const std::vector<ValueCase> cases = {
        {"one per CR LF line", "a\r\nb\r\nend\r\n", {"a", "b", "end"}},
        {"a line feed alone ends a value", "a\nb\nend", {"a", "b", "end"}},
        {"a carriage return alone ends a value", "a\rb\rend", {"a", "b", "end"}},
        {"comma splits a line", "C:\\IN\\*.ARC,X\r\nend\r\n", {"C:\\IN\\*.ARC", "X", "end"}},
        {"blanks around a plain value go", "  LHARC a  \r\nend", {"LHARC a", "end"}},
        {"tabs before and after go", "\tx\t\r\nend", {"x", "end"}},
        {"quotes keep blanks", "\"  LHARC a  \"\r\nend", {"  LHARC a  ", "end"}},
        {"quotes keep commas", "\"a,b\"\r\nend", {"a,b", "end"}},
        {"quotes may span lines", "\"a\r\nb\"\r\nend", {"a\r\nb", "end"}},
        {"text after a closing quote is the next value", "\"a\"b\r\nend", {"a", "b", "end"}},
        {"comma after a closing quote is consumed", "\"a\" , b\r\nend", {"a", "b", "end"}},
        {"empty CR LF line is an empty value", "a\r\n\r\nend", {"a", "", "end"}},
        {"empty LF line is an empty value", "a\n\nend", {"a", "", "end"}},
        {"blank-only line is an empty value", "a\n   \nend", {"a", "", "end"}},
        {"two commas give an empty value", "a,,b\nend", {"a", "", "b", "end"}},
        {"endless is a value", "a\nendless\nend", {"a", "endless", "end"}},
        {"a value that begins with end", "endgame\n\"endgame\"\nendX.zip unzip\nend", {"endgame", "endgame", "endX.zip unzip", "end"}},
        {"End ends the file", "a\nEnd\nnot read", {"a", "End"}},
        {"END with blanks around ends the file", "a\n  END \t\r\n\"unclosed", {"a", "END"}},
        {"end in quotes is a value", "a\n\"end\"\nend", {"a", "end", "end"}},
        {"end beside a comma is a value", "a,end\nend,b\nend", {"a", "end", "end", "b", "end"}},
        {"the end mark needs no line end", "a\nend", {"a", "end"}},
        {"nothing after the end mark is read", "end\n\"unclosed", {"end"}},
        {"UTF-8 bytes stay as they are", "\xc3\xbc\xc3\xa9\nend", {"\xc3\xbc\xc3\xa9", "end"}},
        {"a byte order mark at the start is skipped", "\xEF\xBB\xBFin/*.*\r\nend", {"in/*.*", "end"}},
        {"a byte order mark before quotes", "\xEF\xBB\xBF\" a\"\nend", {" a", "end"}},
        {"a byte order mark further on stays", "a\n\xEF\xBB\xBF" "b\nend", {"a", "\xEF\xBB\xBF" "b", "end"}},
        {"a NUL after the end mark is never read", std::string("a\nend\n\0", 8), {"a", "end"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Values(c.text), c.values) << c.name;
}

// The message gives the line and the number of the value, both 3 here because each value stands on
// its own line. The NUL is shown as a backslash and a zero, so the report stays printable, and a
// quoted value is reported just like a plain one.
TEST(ValueRule, ANulByteInAValueFailsNamingTheValue) {
    for (const std::string& text : {std::string("v1\nv2\n7zz a\0-r\nend\n", 18), std::string("v1\nv2\n\"7zz a\0-r\"\nend", 19)}) {
        ConfigLines lines;
        try {
            ParseConfigValues(text, lines);
            ADD_FAILURE() << "read without a failure";
        } catch (const Failure& f) {
            EXPECT_EQ(std::string(f.what()), "portivo.cfg:3: value 3 holds a NUL byte: \"7zz a\\0-r\"");
        }
    }
}

// In the unclosed case the quote takes in the line that holds the end mark, so no mark is found.
// In the last case sixty values come first, which would make the mark value 61.
TEST(ValueRule, BrokenFilesFail) {
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"empty file", ""},
        {"no end mark", "a\r\nb\r\n"},
        {"unclosed quote", "a\r\n\"b\r\nend\r\n"},
        {"blanks to the end", "a\n   "},
        {"end mark beyond value 60", Repeat("v\n", 60) + "end\n"},
    };
    for (const auto& [name, text] : broken) {
        ConfigLines lines;
        EXPECT_THROW(ParseConfigValues(text, lines), Failure) << name;
    }
    // The end mark as value 60 is still within bounds.
    ConfigLines lines;
    // 59 values and the mark make 60, the highest number that is accepted.
    EXPECT_NO_THROW(ParseConfigValues(Repeat("v\n", 59) + "end\n", lines));
    EXPECT_EQ(lines[60], "end");
}

// Returns v1 to v15, each closed by CR LF, so a caller can append table lines directly and the
// first of them becomes value 16.
std::string FifteenValues() {
    std::string s;
    for (int i = 1; i <= 15; ++i) s += "v" + std::to_string(i) + "\r\n";
    return s;
}

// Counted from 0, characters 4 to 7 hold the extension, character 8 is passed over and the command
// starts at 9. "7Z  .7z  7zz x -y" thus gives ".7z ", trimmed and upper-cased to ".7Z", and "7zz x
// -y". The last entry is quoted because its closing blank is its ninth character: without quotes
// the blank would be trimmed and the value would be too short to be an entry.
TEST(ExtractorTableTest, DecodesEntries) {
    ConfigLines lines;
    ParseConfigValues(FifteenValues() + "ARC .zip PKX\r\n7Z  .7z  7zz x -y\r\nLONG.tgz tar xzf\r\n\"NONE.xyz \"\r\nend\r\n",
                      lines);
    ExtractorTable table;
    BuildExtractorTable(lines, table);
    EXPECT_EQ(table[0].extension, ".ZIP");
    EXPECT_EQ(table[0].command, "PKX");
    EXPECT_EQ(table[1].extension, ".7Z");  // trailing blank trimmed
    EXPECT_EQ(table[1].command, "7zz x -y");
    EXPECT_EQ(table[2].extension, ".TGZ");
    EXPECT_EQ(table[2].command, "tar xzf");
    EXPECT_EQ(table[3].extension, ".XYZ");  // nine characters: an empty command
    EXPECT_EQ(table[3].command, "");
    // Value 20 is the end mark, so decoding stops there and this slot keeps its empty extension.
    EXPECT_EQ(table[4].extension, "");
}

// A long extension runs from column 5 to the next blank; only the four
// tar forms do, so every other line reads as it always has.
TEST(ExtractorTableTest, LongExtensionsAndTheNamesTheyMake) {
    struct Case {
        std::string line, extension, command;
        std::string name, newName;  // a name the entry matches, and what it becomes
    };
    // Only one blank is dropped after a long extension, which is why the .tar.xz line with two
    // blanks has a command that begins with one. In "TLZ .tar.lz lzip" the four columns give
    // ".tar", the second dot falls on the skipped character, and the command is "lz lzip".
    const Case cases[] = {
        {"TGZ .tar.gz tar xzf", ".TAR.GZ", "tar xzf", "tree.tar.gz", "tree.7z"},
        {"TBZ .TAR.BZ2 tar xjf", ".TAR.BZ2", "tar xjf", "Old Tree.Tar.Bz2", "Old Tree.7z"},
        {"TXZ .tar.xz  tar xJf", ".TAR.XZ", " tar xJf", "x.TAR.XZ", "x.7z"},
        {"TZST.tar.zst tar --zstd -xf", ".TAR.ZST", "tar --zstd -xf", "y.tar.zst", "y.7z"},
        {"TGZ .TGZ tar xzf", ".TGZ", "tar xzf", "z.tgz", "z.7z"},
        {"GZ  .gz  gunzip", ".GZ", "gunzip", "w.tar.gz", "w.tar.7z"},
        // Not one of the four: read the old way, four columns and a command.
        {"TAR .tar.gzip x", ".TAR", "gzip x", "v.tar", "v.7z"},
        {"TLZ .tar.lz lzip", ".TAR", "lz lzip", "u.tar", "u.7z"},
        {"TGZ .tar.gzX", ".TAR", "gzX", "t.tar", "t.7z"},
    };
    for (const Case& c : cases) {
        ConfigLines lines;
        ParseConfigValues(FifteenValues() + c.line + "\r\nend\r\n", lines);
        ExtractorTable table;
        BuildExtractorTable(lines, table);
        EXPECT_EQ(table[0].extension, c.extension) << c.line;
        EXPECT_EQ(table[0].command, c.command) << c.line;
        const ExtractorEntry* entry = FindExtractor(table, c.name);
        // The next line dereferences entry, so a missing match has to end the test here.
        ASSERT_NE(entry, nullptr) << c.line;
        // The whole matched extension is exchanged, whatever its case in the name: "Old
        // Tree.Tar.Bz2" loses eight characters, while the .GZ entry takes only three off
        // "w.tar.gz" and leaves "w.tar.7z".
        EXPECT_EQ(NewName(c.name, *entry, ".7z"), c.newName) << c.line;
    }
}

// The settings files of the example and of the tests decode exactly as the
// four-column rule always decoded them.
TEST(ExtractorTableTest, TodaysSettingsFilesReadAsBefore) {
    const std::string example = ReadFile(std::filesystem::path(PORTIVO_SOURCE_DIR) / "examples" / "portivo.cfg");
    // The last text holds "TAR .tar.gz" with nothing after it. Without a blank behind it this is
    // no long extension, so it must decode as ".TAR" with the command "gz".
    const std::string texts[] = {
        example,
        testing::GoConfigText(testing::GoSettings {}),
        FifteenValues() + "ARC .zip PKX\r\n7Z  .7z  7zz x -y\r\nLONG.tgz tar xzf\r\n\"NONE.xyz \"\r\nend\r\n",
        FifteenValues() + "TGZ .TGZ tar xzf\r\nTAR .tar.gz\r\nGZ  .gz  gunzip -k\r\nend\r\n",
    };
    for (const std::string& text : texts) {
        ConfigLines lines;
        ParseConfigValues(text, lines);
        ExtractorTable table;
        BuildExtractorTable(lines, table);
        int entries = 0;
        // Works out the four-column rule a second time, independently of the decoder, and compares
        // entry by entry. The substr calls throw on a value that is too short, but such a value
        // has already made BuildExtractorTable fail above.
        for (int i = kTableFirstValue; i < kTableFirstValue + kTableEntries && !IsEndMark(lines[i]); ++i, ++entries) {
            const std::string& v = lines[i];
            std::string extension = v.substr(4, 4);
            while (!extension.empty() && (extension.back() == ' ' || extension.back() == '\t')) extension.pop_back();
            UpperCaseText(extension);
            EXPECT_EQ(table[i - kTableFirstValue].extension, extension) << v;
            EXPECT_EQ(table[i - kTableFirstValue].command, v.substr(9)) << v;
        }
        // Without this check a text whose table is empty would pass with nothing compared.
        EXPECT_GT(entries, 0);
    }
}

// An end mark in the first table slot is a valid file with no extractors; an end mark before that
// slot is an error, as the next test shows.
TEST(ExtractorTableTest, EndAsValue16GivesAnEmptyTable) {
    ConfigLines lines;
    ParseConfigValues(FifteenValues() + "end\r\n", lines);
    ExtractorTable table;
    EXPECT_NO_THROW(BuildExtractorTable(lines, table));
    for (const auto& e : table) EXPECT_TRUE(e.command.empty());
}

// An entry needs at least nine characters, even if its command is empty. With the end mark as
// value 2, value 16 was never filled; it is an empty value and not the end mark, so it fails as
// too short.
TEST(ExtractorTableTest, ShortValuesAndEarlyEndMarksFail) {
    for (const std::string& text : {FifteenValues() + "ZIP .zip\r\nend\r\n",  // eight characters
                                    std::string("a\r\nend\r\n"),              // value 16 empty
                                    std::string("a\r\nEND\r\n")}) {
        ConfigLines lines;
        ParseConfigValues(text, lines);
        ExtractorTable table;
        EXPECT_THROW(BuildExtractorTable(lines, table), Failure) << text;
    }
}

// Thirty entries fill values 16 to 45, but the table takes 25, up to value 40, which is cmd24.
// Numbering the extensions from 10 to 39 keeps them at exactly four characters, as the columns
// require.
TEST(ExtractorTableTest, EntriesPastTwentyFiveAreIgnored) {
    std::string text = FifteenValues();
    for (int i = 0; i < 30; ++i) text += "EXT .e" + std::to_string(10 + i) + " cmd" + std::to_string(i) + "\r\n";
    text += "end\r\n";
    ConfigLines lines;
    ParseConfigValues(text, lines);
    ExtractorTable table;
    BuildExtractorTable(lines, table);
    EXPECT_EQ(table[24].command, "cmd24");
    EXPECT_EQ(lines[45], "EXT .e39 cmd29");  // read and kept, only not a table entry
}

TEST(SaveConfigTest, WritesSixtyCrLfLinesAndReadsBack) {
    TempDir dir;
    const std::string path = (dir / "portivo.cfg").string();
    WriteFile(path, FifteenValues() + "ZIP .zip unzip -q\nend\nnotes after the end\n");
    ConfigLines lines;
    LoadConfig(path, lines);
    lines[1] = "/in/*.*";
    // An empty result means the file was saved. A value that cannot be written comes back as a
    // reason in words, while a place that cannot be written to throws Failure.
    EXPECT_EQ(SaveConfig(path, lines), "");

    const std::string text = ReadFile(path);
    std::size_t crlf = 0;
    for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++crlf;
    EXPECT_EQ(crlf, 60u);
    // Fifteen values, one table entry and the end mark make 17 lines; 43 empty ones fill the file
    // up to 60. The notes after the old end mark were never loaded, so saving drops them.
    EXPECT_TRUE(text.ends_with("\r\nend\r\n" + Repeat("\r\n", 43)));
    EXPECT_EQ(text.find("notes"), std::string::npos);

    ConfigLines again;
    LoadConfig(path, again);
    EXPECT_EQ(again, lines);
    // Nothing but the file itself is left beside it.
    EXPECT_EQ(std::distance(testing::fs::directory_iterator(dir.path()), testing::fs::directory_iterator()), 1);
}

// Saving must reach the file behind the link. Replacing the link itself would leave real.cfg with
// the old settings and turn portivo.cfg into a separate file.
TEST(SaveConfigTest, KeepsTheModeAndWritesThroughALink) {
    TempDir dir;
    WriteFile(dir / "real.cfg", FifteenValues() + "end\n");
    ::chmod((dir / "real.cfg").c_str(), 0640);
    // The relative target is resolved from the directory of the link, not from the working
    // directory.
    testing::fs::create_symlink("real.cfg", dir / "portivo.cfg");
    ConfigLines lines;
    LoadConfig((dir / "portivo.cfg").string(), lines);
    EXPECT_EQ(SaveConfig((dir / "portivo.cfg").string(), lines), "");
    EXPECT_TRUE(testing::fs::is_symlink(dir / "portivo.cfg"));
    EXPECT_EQ(testing::fs::status(dir / "real.cfg").permissions() & testing::fs::perms::all,
              testing::fs::perms(0640));
    EXPECT_TRUE(ReadFile(dir / "real.cfg").starts_with("v1\r\n"));
}

TEST(SaveConfigTest, UnwritablePlaceFailsAndLeavesTheFile) {
    ConfigLines lines;
    // The returned text is dropped on purpose, since only the exception counts here.
    EXPECT_THROW((void)SaveConfig("/nonexistent-dir/portivo.cfg", lines), Failure);
}

// Settings as the editor can leave them: values 1 to 15, a table and the end
// mark right after it.
ConfigLines EditedLines(const std::vector<std::string>& first) {
    ConfigLines lines;
    for (int k = 1; k <= 15; ++k) lines[static_cast<std::size_t>(k)] = "v" + std::to_string(k);
    // The given values replace v1, v2 and so on from the front. Slots 16 and 17 are set
    // afterwards, so the table entry and the end mark keep their places; at most fifteen values
    // survive.
    for (std::size_t i = 0; i < first.size(); ++i) lines[i + 1] = first[i];
    lines[16] = "ZIP .zip unzip -q";
    lines[17] = "end";
    return lines;
}

TEST(SaveConfigTest, AwkwardValuesReadBackTheSame) {
    // These fifteen entries exactly fill values 1 to 15. One more would be overwritten by the
    // table entry.
    const std::vector<std::string> awkward = {
        "in/a,b/*.zip",          // a comma
        "  LHARC a  ",           // blanks at both ends
        "\tout",                 // a tab in front
        "trailing tab\t",        // and at the end
        "two\r\nlines",          // a line end inside
        "lone\nfeed",            // a line feed alone
        "lone\rreturn",          // a carriage return alone
        "7zz a \"-p x\"",         // double quotes inside, nothing that needs quotes
        "",                      // empty
        "   ",                   // nothing but blanks
        ",",                     // nothing but a comma
        "End",                   // reads as the end mark: written in quotes
        "\xc3\xbcnic\xc3\xb6" "de, \xe2\x82\xac",  // UTF-8 with a comma
        "a\"b",                  // a quote alone
        "x , y",                 // blanks around a comma
    };
    ConfigLines lines = EditedLines(awkward);
    lines[16] = "ZIP .zip sh -c 'unzip -q $0' , ";  // a table entry with a comma and a blank at its end
    TempDir dir;
    const std::string path = (dir / "portivo.cfg").string();
    ASSERT_EQ(SaveConfig(path, lines), "");
    ConfigLines again;
    LoadConfig(path, again);
    // Compares value by value from 1, so that a failure names the one that changed.
    for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(again[k], lines[k]) << "value " << k;
    // Quotes only where they are needed.
    EXPECT_TRUE(ReadFile(path).starts_with("\"in/a,b/*.zip\"\r\n\"  LHARC a  \"\r\n")) << ReadFile(path);
    // Values 8 to 10 in a row: inner quotes alone call for no quoting, an empty value is an empty
    // line, and a value of blanks needs quotes or it would be trimmed to nothing.
    EXPECT_NE(ReadFile(path).find("\r\n7zz a \"-p x\"\r\n\r\n\"   \"\r\n"), std::string::npos) << ReadFile(path);
    // Unquoted, value 12 would end the file on the next load and lose all that follows.
    EXPECT_NE(ReadFile(path).find("\r\n\"End\"\r\n"), std::string::npos) << ReadFile(path);
    EXPECT_TRUE(ReadFile(path).ends_with("\r\nend\r\n" + Repeat("\r\n", 43)));
}

// A value that names a place "endgame" or "end" stays a value once saved.
TEST(SaveConfigTest, ValuesLikeTheEndMarkReadBackAsValues) {
    ConfigLines lines = EditedLines({"in/*.*", "endgame", "end"});
    TempDir dir;
    const std::string path = (dir / "portivo.cfg").string();
    ASSERT_EQ(SaveConfig(path, lines), "");
    EXPECT_TRUE(ReadFile(path).starts_with("in/*.*\r\nendgame\r\n\"end\"\r\n")) << ReadFile(path);
    ConfigLines again;
    LoadConfig(path, again);
    EXPECT_EQ(again, lines);
    // Values 3 and 17 now hold the same text, so the mark must be found at 17 and not at the first
    // match.
    EXPECT_EQ(EndMarkIndex(again), 17);
}

// A quote inside a quoted value closes it, and the rest would be read as the next value. A value
// that needs quoting for a comma, an outer blank or a line end therefore cannot also hold a quote.
// One that begins with a quote fails even unquoted, since reading would take that quote as the
// opening one.
TEST(SaveConfigTest, ValuesNoQuotingBringsBackAreRefusedAndTheFileStays) {
    struct Case {
        std::vector<std::string> values;
        std::string why;  // the start of the reason
    };
    const std::vector<Case> cases = {
        {{"a\"b,c"}, "value 1 has a double quote and a comma"},
        {{"v1", "\"quoted\""}, "value 2 begins with a double quote"},
        {{"v1", "v2", " a\"b"}, "value 3 has a double quote and blanks at an end"},
        {{"a\"b\t"}, "value 1 has a double quote and blanks at an end"},
        {{"a\"b\r\nc"}, "value 1 has a double quote and a line end"},
        {{"a\"b\nc"}, "value 1 has a double quote and a line end"},
        {{"a", "b", std::string("7zz a\0", 6)}, "value 3 holds a NUL byte"},
    };
    TempDir dir;
    const std::string path = (dir / "portivo.cfg").string();
    const std::string old = FifteenValues() + "ZIP .zip unzip -q\r\nend\r\n";
    for (const Case& c : cases) {
        // The old file is put back for each case, so the comparison below shows what this one
        // refusal did.
        WriteFile(path, old);
        const std::string why = SaveConfig(path, EditedLines(c.values));
        EXPECT_TRUE(why.starts_with(c.why)) << why;
        EXPECT_EQ(ReadFile(path), old) << c.why;
        EXPECT_EQ(std::distance(testing::fs::directory_iterator(dir.path()), testing::fs::directory_iterator()), 1);
    }
    // Nothing is refused for an end mark that nothing follows.
    ConfigLines endFirst;
    endFirst[1] = "end";
    EXPECT_EQ(SaveConfig(path, endFirst), "");
}

TEST(SaveConfigTest, AsRootKeepsTheOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
    TempDir dir;
    const std::string path = (dir / "portivo.cfg").string();
    WriteFile(path, FifteenValues() + "end\n");
    ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
    // The mode is set after the owner because chown may clear the set-group-ID bit, the leading 2
    // in 02640.
    ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
    ConfigLines lines;
    LoadConfig(path, lines);
    ASSERT_EQ(SaveConfig(path, lines), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
    // The mask 07777 removes the file type but keeps the set-ID and sticky bits, so a lost
    // set-group-ID bit would show.
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_TRUE(ReadFile(path).starts_with("v1\r\n"));
}

// The program started with GO on a settings file as editors may leave it.
TEST(SettingsFileOnStart, AByteOrderMarkIsSkippedAndANulByteEndsInTheReport) {
    TempDir dir;
    WriteFile(dir / "t" / "a.txt", "contents\n");
    testing::fs::create_directories(dir / "in");
    ASSERT_EQ(testing::RunIn(dir / "t", "zip -q ../in/a.zip a.txt").status, 0);
    testing::fs::create_directories(dir / "out");
    // Begins with a line end so that value 1 can be written in front of it, with or without a byte
    // order mark. Seven values and eight lines of "7" make fifteen, which puts the ZIP entry at
    // value 16.
    const std::string rest = "\r\nout\r\n$work$\r\n7zz a -bd -bso0 -bsp0\r\n.7z\r\nColor\r\nFast\r\n" +
                             Repeat("7\r\n", 8) + "ZIP .zip unzip -q\r\nend\r\n";
    const std::string go = "LC_ALL=C.UTF-8 " + testing::Sh(PORTIVO_BINARY) + " GO";

    WriteFile(dir / "portivo.cfg", std::string("in/*.*") + rest);
    std::string withNul = ReadFile(dir / "portivo.cfg");
    // Replaces five bytes by seven: the option, a NUL and an x. The length is given because the
    // literal would otherwise stop at the NUL.
    withNul.replace(withNul.find("-bsp0"), 5, std::string("-bsp0\0x", 7));
    WriteFile(dir / "portivo.cfg", withNul);
    testing::RunResult r = testing::RunIn(dir.path(), go);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Please locate PORTIVO.CFG")) << r.err;
    EXPECT_NE(r.err.find("portivo.cfg:4: value 4 holds a NUL byte"), std::string::npos) << r.err;
    // The failing run comes first, while out is still empty; after the good run below, a.7z would
    // exist and this check would prove nothing.
    EXPECT_FALSE(testing::fs::exists(dir / "out" / "a.7z"));

    WriteFile(dir / "portivo.cfg", "\xEF\xBB\xBFin/*.*" + rest);
    r = testing::RunIn(dir.path(), go);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(testing::fs::exists(dir / "out" / "a.7z")) << r.out << r.err;
}

// The search looks in the working directory, which belongs to the whole process. The test
// therefore moves into its own directory and goes back at the end, and the checks between use
// EXPECT so that a failure still reaches the way back.
TEST(FindConfigFileTest, ExactNameFirstThenAnyCase) {
    TempDir dir;
    char old[4096];
    ASSERT_TRUE(::getcwd(old, sizeof old));
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    FileServices files;
    EXPECT_EQ(FindConfigFile(files), "");
    WriteFile(dir / "PORTIVO.CFG", "x");
    EXPECT_EQ(FindConfigFile(files), "PORTIVO.CFG");
    WriteFile(dir / "portivo.cfg", "x");
    // Both spellings now exist, and the exact lower-case name wins over the one found before.
    EXPECT_EQ(FindConfigFile(files), "portivo.cfg");
    ASSERT_EQ(::chdir(old), 0);
}

}  // namespace
}  // namespace portivo

namespace portivo {
namespace {

TEST(ToggleTest, UpperCasedAndDecidedByTheFirstCharacter) {
    struct Case {
        std::string value;
        char on;
        std::string stored;
        bool set;
    };
    const Case cases[] = {
        {"mono", 'M', "MONO", true}, {"Colour", 'M', "COLOUR", false}, {"C", 'M', "C", false},
        {"", 'M', "", false},        {"fast", 'F', "FAST", true},      {"Slow", 'F', "SLOW", false},
        {"S", 'F', "S", false},      {" fast", 'F', " FAST", false},
    };
    // Takes a copy because UpperCaseToggle writes the upper-case text back into its argument. The
    // result depends on the first character alone: "Colour" with 'M' is stored as "COLOUR" and is
    // off, and " fast" is off because it begins with a blank.
    for (Case c : cases) {
        EXPECT_EQ(UpperCaseToggle(c.value, c.on), c.set) << c.stored;
        EXPECT_EQ(c.value, c.stored);
    }
}

}  // namespace
}  // namespace portivo
