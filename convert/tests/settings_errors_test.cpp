// Settings files as people write them by hand: what reads, and for what is
// broken, the one line that names the file's line and the cause.
#include "convert/config.h"
#include "convert/name_list.h"

#include "go_run.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <vector>

namespace portivo {
namespace {

using testing::ReadFile;
using testing::RunIn;
using testing::RunResult;
using testing::Sh;
using testing::TempDir;
using testing::WriteFile;

// Values 1 to 15 of a working file, one a line.
std::vector<std::string> GoodValues() {
    // Value k sits at index k - 1 here, while the decoded Settings hold it at index k. Values 6
    // and 7 are the two toggles and 8 to 15 the colours, so a test that breaks value 13 changes
    // the panel background, "1" in this list.
    return {"in/*.*", "out", "$work$", "7zz a -bd -y -snl", ".7z", "Color", "Fast",
            "15",     "1",   "0",      "3",                 "14",  "1",     "15",   "4"};
}

std::string Lines(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& v : values) text += v + "\n";
    return text;
}

// The file with value k (from 1) replaced, and a table after value 15.
std::string WithValue(int k, const std::string& value, const std::string& table = "ZIP .zip unzip -q\nend\n") {
    std::vector<std::string> values = GoodValues();
    values[static_cast<std::size_t>(k - 1)] = value;
    return Lines(values) + table;
}

// Reads and decodes text as start-up does; "" or what the fault says.
std::string Decode(const std::string& text, Settings& s) {
    // The order matters. The file name is set first because the faults begin with it, parsing then
    // fills the values and their source, and the two later steps read both. The first fault thrown
    // ends the work, so a text with several mistakes yields only one message. An exception of
    // another type is not caught here and fails the test.
    try {
        s.source.file = "portivo.cfg";
        ParseConfigValues(text, s.values, &s.source);
        CheckSettingsValues(s.values, s.source);
        BuildExtractorTable(s.values, s.table, s.source);
    } catch (const SettingsFault& f) {
        return f.what();
    }
    return "";
}

// One faulty settings file. The name only labels a failed expectation, and the text is the entire
// file, end mark included where the case has one.
struct BrokenFile {
    const char* name;
    std::string text;
    std::string fault;  // what() in full
};

// The whole message is compared, so a change of wording, of the line number or of the value number
// in any of these faults has to be made here as well.
TEST(SettingsErrors, EachBrokenFileNamesItsLineAndTheCause) {
    const std::string good = Lines(GoodValues());
    const std::vector<BrokenFile> cases = {
        {"a colour name", WithValue(8, "blue"),
         "portivo.cfg:8: value 8 (normal foreground) is \"blue\", a colour name; write its number, 1"},
        {"a colour name in two words", WithValue(13, "Light Grey"),
         "portivo.cfg:13: value 13 (panel background) is \"Light Grey\", a colour name; write its number, 7"},
        {"a colour number out of range", WithValue(9, "16"),
         "portivo.cfg:9: value 9 (normal background) is \"16\"; it is a colour number from 0 to 15"},
        {"a negative colour", WithValue(15, "-1"),
         "portivo.cfg:15: value 15 (title background) is \"-1\"; it is a colour number from 0 to 15"},
        {"a word for the colour toggle", WithValue(6, "Blue"), "portivo.cfg:6: value 6 is \"Blue\"; it is Color or Mono"},
        {"a word for the snow toggle", WithValue(7, "yes"), "portivo.cfg:7: value 7 is \"yes\"; it is Fast or Slow"},
        // A line too few: every value after it moves up by one.
        {"a line missing above the toggles",
         "in/*.*\nout\n$work$\n7zz a -bd -y\nColor\nFast\n15\n1\n0\n3\n14\n1\n15\n4\nZIP .zip unzip -q\nend\n",
         "portivo.cfg:6: value 6 is \"Fast\"; it is Color or Mono (that is value 7: a line above is missing)"},
        {"a line too many above the toggles", WithValue(5, ".7z\n.7z"),
         "portivo.cfg:6: value 6 is \".7z\"; it is Color or Mono (value 7 holds \"Color\": a line above is one too "
         "many, or a comma split one)"},
        {"a comma in the input path splits it",
         "in/*.zip,*.arj\nout\n$work$\n7zz a\n.7z\nColor\nFast\n15\n1\n0\n3\n14\n1\n15\n4\nZIP .zip unzip -q\nend\n",
         "portivo.cfg:5: value 6 is \".7z\"; it is Color or Mono (value 7 holds \"Color\": a line above is one too "
         "many, or a comma split one)"},
        {"a table line one blank short", good + "ZIP .zip unzip -q\n7Z .7z  7zz x -bd -y\nend\n",
         "portivo.cfg:17: \"7Z .7z  7zz x -bd -y\" is no table line: the extension begins at character 4, not 5: "
         "characters 1-4 are the label, padded with blanks (this line has 1 blank too few)"},
        {"a table line with a blank too many", good + "ZIP  .zip unzip -q\nend\n",
         "portivo.cfg:16: \"ZIP  .zip unzip -q\" is no table line: the extension begins at character 6, not 5: "
         "characters 1-4 are the label, padded with blanks (this line has 1 blank too many)"},
        {"an extension without its dot", good + "ZIP zip  unzip -q\nend\n",
         "portivo.cfg:16: \"ZIP zip  unzip -q\" is no table line: the extension \"zip\" (characters 5-8) needs its "
         "dot: .zip"},
        {"a table line too short", good + "ZIP .zip\nend\n",
         "portivo.cfg:16: \"ZIP .zip\" is no table line: it needs a label in characters 1-4, the extension with its "
         "dot in 5-8, a blank and the command"},
        {"a warning mark with a word", good + "ZIP .zip (warn one) unzip -q\nend\n",
         "portivo.cfg:16: \"ZIP .zip (warn one) unzip -q\" is no table line: \"one\" is no exit status: a warning "
         "mark is \"(warn\", the statuses 1-255 that are warnings, and \")\", as in \"(warn 1) unzip -q -o\""},
        {"a warning mark for success", good + "ZIP .zip (warn 0) unzip -q\nend\n",
         "portivo.cfg:16: \"ZIP .zip (warn 0) unzip -q\" is no table line: \"0\" is no exit status: a warning "
         "mark is \"(warn\", the statuses 1-255 that are warnings, and \")\", as in \"(warn 1) unzip -q -o\""},
        {"a warning mark and no command", good + "ZIP .zip (warn 1)\nend\n",
         "portivo.cfg:16: \"ZIP .zip (warn 1)\" is no table line: the warning mark is followed by no command"},
        {"an end mark among the first fifteen", "in/*.*\nout\n$work$\n7zz a\n.7z\nColor\nFast\nEND\n",
         "portivo.cfg:8: the end mark stands at value 8, before the table's first value 16: a value above it is "
         "missing"},
        {"no end mark", good + "ZIP .zip unzip -q\nendX.zip unzip -q\n",
         "portivo.cfg:17: the file ends before its end mark, a line that holds only \"end\""},
        {"an end mark in quotes is a value", good + "ZIP .zip unzip -q\n\"end\"\nend\n",
         "portivo.cfg:17: \"end\" is no table line: it needs a label in characters 1-4, the extension with its dot "
         "in 5-8, a blank and the command"},
        {"a quote never closed", "in/*.*\n\"out\n$work$\n",
         "portivo.cfg:2: the quote that begins here is never closed"},
        // Lines, not values: a quoted value over two lines and CR LF ends.
        {"lines counted past a quoted value and CR LF",
         "in/*.*\r\nout\r\n$work$\r\n\"7zz a\r\n-bd\"\r\n.7z\r\nColor\r\nFast\r\n15\r\n1\r\n0\r\n3\r\n14\r\n1\r\n15\r\n"
         "99\r\nZIP .zip unzip -q\r\nend\r\n",
         "portivo.cfg:16: value 15 (title background) is \"99\"; it is a colour number from 0 to 15"},
    };
    // Settings are made anew for each case, so that values or table entries read from one file
    // cannot hide a fault in the next. EXPECT lets the remaining cases run after a mismatch.
    for (const BrokenFile& c : cases) {
        Settings s;
        EXPECT_EQ(Decode(c.text, s), c.fault) << c.name;
    }
}

// Hand-written files that read: what used to end them early, and forms the
// toggles and the colours have always taken.
TEST(SettingsErrors, FilesThatReadAsWritten) {
    // The pairs hold a value's number, from 1, and its text as it is written in the file, quotes
    // included. The entries are the table lines that should come out with a command.
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> values;  // replaced in the good file
        std::string table;
        int entries;
    };
    const std::string zip = "ZIP .zip unzip -q\nend\n";
    const std::vector<Case> cases = {
        {"an output directory endgame", {{2, "endgame"}}, zip, 1},
        {"endgame in quotes", {{2, "\"endgame\""}}, zip, 1},
        {"an input path end/*.*", {{1, "end/*.*"}}, zip, 1},
        {"a table label endX", {}, "endX.zip unzip -q\n7Z  .7z  7zz x\nend\n", 2},
        {"the end mark in capitals with blanks", {}, "ZIP .zip unzip -q\n  END  \nnotes, \"unclosed\n", 1},
        {"Colour for Color", {{6, "Colour"}}, zip, 1},
        {"the toggles as letters", {{6, "c"}, {7, "s"}}, zip, 1},
        {"empty toggles", {{6, ""}, {7, ""}}, zip, 1},
        {"an empty colour gives 0", {{10, ""}}, zip, 1},
        {"a colour with a leading zero", {{10, "07"}}, zip, 1},
        {"no colour is read in monochrome", {{6, "Mono"}, {8, "blue"}, {9, "99"}}, zip, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> values = GoodValues();
        for (const auto& [k, v] : c.values) values[static_cast<std::size_t>(k - 1)] = v;
        Settings s;
        EXPECT_EQ(Decode(Lines(values) + c.table, s), "") << c.name;
        for (const auto& [k, v] : c.values) {
            // Quotes belong to the file and not to the value: "endgame" in quotes is 9 characters
            // long, and taking 7 from index 1 leaves the bare word. An empty value has no opening
            // quote and passes unchanged.
            const std::string unquoted = v.starts_with('"') ? v.substr(1, v.size() - 2) : v;
            // The values are kept as written, not in a normal form: "Colour", "c" and "07" are
            // expected back letter for letter.
            EXPECT_EQ(s.values[static_cast<std::size_t>(k)], unquoted) << c.name;
        }
        // Entries with an empty command are left out of the count, so the size of the table itself
        // does not matter.
        int entries = 0;
        for (const ExtractorEntry& e : s.table) entries += e.command.empty() ? 0 : 1;
        EXPECT_EQ(entries, c.entries) << c.name;
        // Values are counted from 1, with fifteen before the table and one for each table line
        // here, and the end mark comes next. One entry puts it at 15 + 1 + 1 = 17, two entries at
        // 18.
        EXPECT_EQ(EndMarkIndex(s.values), 15 + c.entries + 1) << c.name;
    }
}

TEST(SettingsErrors, TheWarningMarkIsTakenOffTheCommand) {
    // The command is what must remain once the mark and the blanks around it are gone. The
    // warnings are the statuses in rising order without repeats, so "(warn 2 1 1)" is expected as
    // 1 and 2.
    struct Case {
        std::string line, command;
        std::vector<int> warnings;
    };
    // The mark counts only where the command begins and only as the whole word "warn".
    // "(warnings)" and a mark at the end of the command stay part of the shell line. The .tar.gz
    // case shows that an extension longer than characters 5-8 moves the start of the command, and
    // the mark is still found.
    const Case cases[] = {
        {"ZIP .zip (warn 1) unzip -q -o", "unzip -q -o", {1}},
        {"7Z  .7z   (warn 2 1 1)  7zz x -bd -y", "7zz x -bd -y", {1, 2}},
        {"TGZ .tar.gz (warn 1) tar xzf", "tar xzf", {1}},
        {"ARJ .arj (warn 255) arj x -y", "arj x -y", {255}},
        // No mark: every line written before it existed reads as it did.
        {"ZIP .zip unzip -q", "unzip -q", {}},
        {"ZIP .zip (cd . && unzip -q)", "(cd . && unzip -q)", {}},
        {"ZIP .zip (warnings) unzip -q", "(warnings) unzip -q", {}},
        {"ZIP .zip unzip -q (warn 1)", "unzip -q (warn 1)", {}},
    };
    for (const Case& c : cases) {
        Settings s;
        // ASSERT because the checks below read the first table entry, which means nothing if the
        // line was refused.
        ASSERT_EQ(Decode(Lines(GoodValues()) + c.line + "\nend\n", s), "") << c.line;
        EXPECT_EQ(s.table[0].command, c.command) << c.line;
        EXPECT_EQ(s.table[0].warningStatuses, c.warnings) << c.line;
        // The three statuses probe both sides: with only 255 listed, 1 and 2 must not count as
        // warnings. Status 0 is checked apart from them, since success is no warning under any
        // mark.
        for (int status : {1, 2, 255}) {
            const bool listed = std::find(c.warnings.begin(), c.warnings.end(), status) != c.warnings.end();
            EXPECT_EQ(s.table[0].IsWarning(status), listed) << c.line << " " << status;
        }
        EXPECT_FALSE(s.table[0].IsWarning(0)) << c.line;
    }
}

// Value 4's list mark: how the archiver reads names from a file. What read
// as a working shell line before it keeps its meaning; a mark that the
// shell could never have run is named with its line.
TEST(SettingsErrors, TheListMarkOfTheArchiveCommand) {
    // The value is given without the quotes that the loop puts around it. Where a fault is
    // expected, the command and the list form are placeholders that are not compared.
    struct Case {
        std::string value;
        std::string command;  // the archive command without the mark
        ListForm list;
        std::string fault;  // what() in full, or "" when it reads
    };
    // This ending is shared by the faults for an unknown form and for a mark that is never closed.
    // The forms "-T" and "!" have explanations of their own, and so does a mark without a command.
    const std::string how = "a list mark is \"(list\", how the archiver reads its names from a file (-@ for zip, @ "
                            "for 7zz, --null -T for tar), and \")\", as in \"(list @) 7zz a -bd -y -snl\"";
    // What follows the closing bracket decides. A word after it makes the text a mark, while an
    // operator such as &&, ; or |, or a comment, leaves it a subshell in a working shell line.
    // Extra blanks inside and around a mark are accepted, and so is a command that follows the
    // bracket directly.
    const Case cases[] = {
        {"(list -@) zip -q -r -y", "zip -q -r -y", ListForm::Input, ""},
        {"(list @) 7zz a -bd -y -snl", "7zz a -bd -y -snl", ListForm::At, ""},
        {"  (list  --null   -T )   tar czf", "tar czf", ListForm::NullSeparated, ""},
        {"(list @)7zz a", "7zz a", ListForm::At, ""},
        // No mark: every value written before it existed reads as it did.
        {"7zz a -bd -y -snl", "7zz a -bd -y -snl", ListForm::None, ""},
        {"(listing) zip -q", "(listing) zip -q", ListForm::None, ""},
        {"(list -@) && zip -q", "(list -@) && zip -q", ListForm::None, ""},
        {"(list -@); zip -q", "(list -@); zip -q", ListForm::None, ""},
        {"(list -@) | zip -q", "(list -@) | zip -q", ListForm::None, ""},
        {"(list -@) # zip -q", "(list -@) # zip -q", ListForm::None, ""},
        {"(list ')' ) && zip -q", "(list ')' ) && zip -q", ListForm::None, ""},
        {"(list $X; y) && zip", "(list $X; y) && zip", ListForm::None, ""},
        {"zip -q (list -@)", "zip -q (list -@)", ListForm::None, ""},
        // Marks no shell ran: a subshell followed by a word, or never closed.
        {"(list -T) tar czf", "", ListForm::None,
         "portivo.cfg:4: value 4 is \"(list -T) tar czf\"; \"-T\" is no list form: tar reads such a list with its "
         "escapes undone and names that begin with \"-\" as options; write \"--null -T\", which reads every name as "
         "it is"},
        {"(list !) arj a -r -y", "", ListForm::None,
         "portivo.cfg:4: value 4 is \"(list !) arj a -r -y\"; \"!\" is no list form: arj packs nothing of a directory "
         "that such a list names, and ends with status 0; its names must fit the command line"},
        {"(list @file) 7zz a", "", ListForm::None,
         "portivo.cfg:4: value 4 is \"(list @file) 7zz a\"; \"@file\" is no list form: " + how},
        {"(list ) zip -q", "", ListForm::None,
         "portivo.cfg:4: value 4 is \"(list ) zip -q\"; \"\" is no list form: " + how},
        {"(list -@ zip -q", "", ListForm::None, "portivo.cfg:4: value 4 is \"(list -@ zip -q\"; " + how},
        {"(list -@)", "", ListForm::None,
         "portivo.cfg:4: value 4 is \"(list -@)\"; the list mark is followed by no command"},
    };
    for (const Case& c : cases) {
        Settings s;
        EXPECT_EQ(Decode(WithValue(4, "\"" + c.value + "\""), s), c.fault) << c.value;
        if (!c.fault.empty()) continue;
        // The decoded value still carries its mark, so it is split a second time here to see the
        // parts. An empty return means success, and only then are the command and the form worth
        // comparing.
        ArchiverLine line;
        ASSERT_EQ(ReadArchiverLine(s.values[kArchiveCommand], line), "") << c.value;
        EXPECT_EQ(line.command, c.command) << c.value;
        EXPECT_EQ(line.list, c.list) << c.value;
    }
}

// What a list of each form cannot carry as the archiver reads it back: the
// road refuses such a name rather than let the archiver drop or change it.
TEST(SettingsErrors, WhatEachListFormCannotCarry) {
    struct Case {
        ListForm form;
        std::string name;
        bool carried;
    };
    // Names ended by NUL may hold a line feed, a carriage return or bytes that are not UTF-8. The
    // Input form gives each name a line, so line ends are refused while blanks, quotes and raw
    // bytes pass. The At form also refuses blanks at either end, a name in quotes, a leading byte
    // order mark and invalid UTF-8, which includes an encoded surrogate. A quote inside a name, as
    // in a"b, is carried.
    const Case cases[] = {
        {ListForm::NullSeparated, "line\nfeed", true},
        {ListForm::NullSeparated, " blank \r", true},
        {ListForm::NullSeparated, "\xff\xfe raw", true},
        {ListForm::Input, "line\nfeed", false},
        {ListForm::Input, "cr\r", false},
        {ListForm::Input, " blanks ", true},
        {ListForm::Input, "\"quoted\"", true},
        {ListForm::Input, "\xff\xfe raw", true},
        {ListForm::At, "line\nfeed", false},
        {ListForm::At, "cr\r", false},
        {ListForm::At, " lead", false},
        {ListForm::At, "trail\t", false},
        {ListForm::At, "\"quoted\"", false},
        {ListForm::At, "a\"b", true},
        {ListForm::At, "\xEF\xBB\xBF" "bom", false},
        {ListForm::At, "\xff\xfe raw", false},
        {ListForm::At, "\xed\xa0\x80 surrogate", false},
        {ListForm::At, "caf\xc3\xa9 \xe2\x82\xac", true},
        {ListForm::At, "./-dash", true},
    };
    // An empty reason means the name can be carried. Only that is compared, so the wording of the
    // reasons is free to change.
    for (const Case& c : cases)
        EXPECT_EQ(WhyNotInList(c.form, c.name).empty(), c.carried) << ListFormText(c.form) << " " << c.name;
    // The length 6 is needed because the text holds NULs: a, NUL, b, line feed, c, NUL. Without it
    // the string would end after the first letter. The last name has its terminator too, as it
    // does in the line form below.
    EXPECT_EQ(ListText(ListForm::NullSeparated, {"a", "b\nc"}), std::string("a\0b\nc\0", 6));
    EXPECT_EQ(ListText(ListForm::Input, {"a", "./-b"}), "a\n./-b\n");
    // These texts become part of a shell command: the Input form redirects standard input from the
    // list, the At form joins the path to its sign without a blank, and the tar form passes it as
    // a separate word.
    EXPECT_EQ(ListArguments(ListForm::Input, "../l"), "-@ < ../l");
    EXPECT_EQ(ListArguments(ListForm::At, "../l"), "@../l");
    EXPECT_EQ(ListArguments(ListForm::NullSeparated, "../l"), "--null -T ../l");
}

// The program itself, started in a directory with a broken file: status 1,
// the notice and the line at fault on standard error; an input path that
// names a directory, as written relative to it, gets the mask to write.
TEST(SettingsErrors, TheProgramNamesTheLineAtFault) {
    struct Case {
        std::string text, line;
    };
    const Case cases[] = {
        {WithValue(1, "in"), "portivo: portivo.cfg:1: the input path \"in\" is a directory; value 1 is a directory "
                             "and a mask, in/*.* for every file in it"},
        {WithValue(1, "in/"), "portivo: portivo.cfg:1: the input path \"in/\" is a directory; value 1 is a "
                              "directory and a mask, in/*.* for every file in it"},
        {WithValue(1, "in//", "ZIP .zip unzip -q\nend\n"), "portivo: portivo.cfg:1: the input path \"in//\" is a "
                                                           "directory; value 1 is a directory and a mask, in/*.* for "
                                                           "every file in it"},
        {WithValue(12, "yellow"), "portivo: portivo.cfg:12: value 12 (panel foreground) is \"yellow\", a colour "
                                  "name; write its number, 14"},
        {WithValue(4, "(list -T) tar czf"), "portivo: portivo.cfg:4: value 4 is \"(list -T) tar czf\"; \"-T\" is no "
                                            "list form: tar reads such a list with its escapes undone and names "
                                            "that begin with \"-\" as options; write \"--null -T\", which reads "
                                            "every name as it is"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The input directory has to exist, or the first three cases would not name a directory.
        // The output directory is left out on purpose, so that its absence after the run shows
        // that the program stopped before it made one.
        testing::fs::create_directories(dir / "in");
        WriteFile(dir / "portivo.cfg", c.text);
        RunResult r = RunIn(dir.path(), Sh(PORTIVO_BINARY) + " GO");
        EXPECT_EQ(r.status, 1) << r.err;
        // With GO the notice goes to standard error too, before the line.
        EXPECT_EQ(r.out, "");
        // The start and the end of standard error are checked separately, which leaves anything
        // printed between the notice and the fault open. The fault has to be the last line.
        EXPECT_TRUE(r.err.starts_with("Please locate PORTIVO.CFG and start the program from\n")) << r.err;
        EXPECT_TRUE(r.err.ends_with(c.line + "\n")) << r.err;
        EXPECT_FALSE(testing::fs::exists(dir / "out")) << c.line;
    }
}

}  // namespace
}  // namespace portivo
