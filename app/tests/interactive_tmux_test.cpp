// The full-screen program in a real terminal: a tmux pane of 80 x 25 running
// the real binary on a demo directory of real archives, driven by keys and
// mouse reports as a user sends them.
#include "screen_compare.h"
#include "test_support.h"
#include "tmux_pane.h"
#include "vterm_harness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <sstream>

#include <csignal>

namespace portivo {
namespace {

using testing::ReadFile;
using testing::RunIn;
using testing::Sh;
using testing::TempDir;
using testing::TmuxPane;
using testing::WriteFile;
namespace fs = std::filesystem;

// What a person sees in each cell of a pane captured with its colours: the
// glyph and the background, and the foreground where the glyph is no blank.
std::vector<std::string> VisibleCells(const std::string& capture) {
    testing::VtermHarness term;
    term.FeedCapture(capture);
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) {
        std::string row;
        for (int c = 1; c <= 80; ++c) {
            VTermScreenCell cell = term.Cell(r, c);
            char32_t g = testing::Glyph(cell);
            row += std::to_string(static_cast<std::uint32_t>(g)) + "/" + std::to_string(testing::ColourIndex(cell.bg));
            if (g != U' ') row += "/" + std::to_string(testing::ColourIndex(cell.fg));
            row += " ";
        }
        rows.push_back(row);
    }
    return rows;
}

class Interactive : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = RunIn(dir_.path(), Sh(std::string(PORTIVO_SOURCE_DIR) + "/scripts/make-demo.sh") + " demo");
        ASSERT_EQ(r.status, 0) << r.err;
        demo_ = dir_.path() / "demo";
    }
    // Starts the program and waits for its main screen. Its exit status and
    // the terminal's modes before and after it go to files, and the pane
    // stays as the program left it.
    void Start(const std::string& env = "", const std::string& args = "", int rows = 25) {
        pane_ = std::make_unique<TmuxPane>(demo_, "stty -g > " + Sh(File("modes.before")) +
                                                      "; env SHELL=/bin/sh PS1='shell$ ' " + env + " " +
                                                      Sh(PORTIVO_PROGRAM) + " " + args + "; echo $? > " +
                                                      Sh(File("status")) + "; stty -g > " + Sh(File("modes.after")) +
                                                      "; sleep 600",
                                           80, rows);
        ASSERT_TRUE(pane_->WaitFor("Total bytes  0")) << pane_->Screen();
    }
    // Starts the program under a shell that outlives the pane's hang-up, so
    // that the program's exit status is still written. hupIgnored: the
    // program inherits SIGHUP ignored (as from nohup) and sees the terminal
    // go only as the end of its input.
    void StartOutlivingThePane(bool hupIgnored) {
        const std::string line = "trap '' HUP; " + std::string(hupIgnored ? "" : "env --default-signal=HUP ") +
                                 Sh(PORTIVO_BINARY) + "; echo $? > " + Sh((dir_.path() / "status").string());
        pane_ = std::make_unique<TmuxPane>(demo_, "env SHELL=/bin/sh sh -c " + Sh(line));
        ASSERT_TRUE(pane_->WaitFor("Total bytes  0")) << pane_->Screen();
    }
    // The program's process in the pane.
    pid_t ProgramPid() {
        for (pid_t pid : TmuxPane::ProcessTree(pane().PanePid()))
            if (ReadFile("/proc/" + std::to_string(pid) + "/comm") == "portivo\n") return pid;
        return 0;
    }
    TmuxPane& pane() { return *pane_; }
    // Sends keys, then waits until text shows.
    void Expect(const std::string& keys, const std::string& text) {
        pane().Keys(keys);
        EXPECT_TRUE(pane().WaitFor(text)) << "after " << keys << ", waiting for " << text << "\n" << pane().Screen();
    }
    std::int64_t InputBytes() {
        std::int64_t total = 0;
        for (auto& e : fs::directory_iterator(demo_ / "in")) total += static_cast<std::int64_t>(e.file_size());
        return total;
    }

    std::string File(const std::string& name) const { return (dir_.path() / name).string(); }
    // Waits for the program to end.
    std::string ExitStatus() {
        const fs::path file = dir_.path() / "status";
        TmuxPane::WaitUntil([&] { return fs::exists(file) && !ReadFile(file).empty(); });
        return ReadFile(file);
    }
    // Once the program has ended: the terminal's modes as they were, mouse
    // reporting off and the cursor shown.
    void ExpectTerminalGivenBack() {
        const fs::path after = File("modes.after");
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return fs::exists(after) && !ReadFile(after).empty(); }));
        EXPECT_EQ(ReadFile(after), ReadFile(File("modes.before"))) << "terminal modes changed";
        EXPECT_EQ(pane().Tmux("display -p -t t '#{mouse_any_flag} #{cursor_flag}'"), "0 1\n");
    }

    TempDir dir_;
    fs::path demo_;
    std::unique_ptr<TmuxPane> pane_;
};

TEST_F(Interactive, MainScreenAsLaidOut) {
    Start();
    const auto rows = pane().Rows();
    ASSERT_GE(rows.size(), 24u);
    EXPECT_TRUE(rows[0].starts_with("┌[Portivo 2.1]──")) << rows[0];
    EXPECT_EQ(rows[1], "│ InputDir  OutputDir  Go  Defaults  Shell  View Defaults  ESC to Exit         │");
    EXPECT_TRUE(rows[2].starts_with("└──"));
    EXPECT_EQ(rows[3], "  Access the Input Directory window to scroll information.");
    EXPECT_TRUE(rows[4].starts_with("┌[in/*.*]──")) << rows[4];
    EXPECT_NE(rows[4].find("┐┌[out]──"), std::string::npos) << rows[4];
    const std::string screen = pane().Screen();
    for (const char* name : {"reports.zip", "oldtools.arj", "games.lzh", "sources.tgz", "photos.7z", "readme.txt"})
        EXPECT_NE(screen.find(name), std::string::npos) << name;
    EXPECT_TRUE(rows[23].starts_with("└─Total bytes  " + std::to_string(InputBytes()) + "──")) << rows[23];
    EXPECT_NE(rows[23].find("┘└─Total bytes  0──"), std::string::npos) << rows[23];
    pane().Keys("Escape");
}

// In a locale that is not UTF-8 the frames come from the terminal's
// line-drawing set and look the same; nothing beyond seven bits is sent.
TEST_F(Interactive, ALocaleThatIsNotUtf8GetsTheFramesFromTheLineDrawingSet) {
    Start("LANG=C");
    // tmux keeps such cells as the letters of the set; its capture with
    // the attributes shifts them out to the set (G1), as libvterm shows.
    const std::string capture = pane().ScreenWithColours();
    testing::VtermHarness term;
    term.Feed("\x1b)0");
    term.FeedCapture(capture);
    auto row = [&](int r, int from, int to) {
        std::u32string s;
        for (int c = from; c <= to; ++c) s += testing::Glyph(term.Cell(r, c));
        return s;
    };
    EXPECT_EQ(row(1, 1, 16), U"┌[Portivo 2.1]──");
    EXPECT_EQ(row(2, 1, 12), U"│ InputDir  ");
    EXPECT_EQ(row(2, 80, 80), U"│");
    EXPECT_EQ(row(5, 39, 45), U"─┐┌[out");
    EXPECT_EQ(row(24, 1, 15), U"└─Total bytes  ");
    EXPECT_EQ(row(24, 80, 80), U"┘");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Interactive, WithoutColourTheScreenIsMonochrome) {
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    cfg.replace(cfg.find("\nColor\n"), 7, "\nMono\n");
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start("NO_COLOR=1");
    testing::VtermHarness term;
    term.FeedCapture(pane().ScreenWithColours());
    EXPECT_TRUE(term.Cell(2, 4).attrs.reverse) << "the highlighted bar item";
    EXPECT_FALSE(term.Cell(2, 14).attrs.reverse);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            VTermScreenCell cell = term.Cell(r, c);
            ASSERT_EQ(testing::ColourIndex(cell.fg), -1) << r << "," << c;
            ASSERT_EQ(testing::ColourIndex(cell.bg), -1) << r << "," << c;
        }
}

TEST_F(Interactive, BrowsingTheInputWindowScrolls) {
    for (int i = 10; i < 40; ++i) WriteFile(demo_ / "in" / ("extra" + std::to_string(i) + ".txt"), "x");
    Start();
    Expect("Enter", "Access the Input Directory");  // the browse window is open now
    const std::string before = pane().Row(6);
    pane().Keys("PgDn");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(6) != before; })) << pane().Screen();
    pane().Keys("PgUp");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(6) == before; })) << pane().Screen();
    const std::string browsing = pane().ScreenWithColours();
    pane().Keys("Escape");
    // Back on the bar, with the window in the panel colours again: Esc now ends.
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().ScreenWithColours() != browsing; }));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Interactive, GoConvertsWithItsLogThenShowsTheOutputAndTheTimes) {
    // An archiver that takes its time, so that the log can be seen.
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    cfg.replace(cfg.find("7zz a -bd -y"), 12, "sh -c 'sleep 1; exec 7zz a -bd -y \"$@\"' sh");
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start();
    Expect("g", "Now we will archive all files in the subdir");
    EXPECT_EQ(pane().Screen().find("Portivo 2.1"), std::string::npos) << "the log has a screen of its own";
    ASSERT_TRUE(pane().WaitFor("Beginning Time was")) << pane().Screen();
    EXPECT_NE(pane().Screen().find("Ending Time was    "), std::string::npos);
    EXPECT_NE(pane().Screen().find("Press any key to continue"), std::string::npos);
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    // The output window shows the new archives.
    const std::string screen = pane().Screen();
    for (const char* made : {"reports.7z", "oldtools.7z", "games.7z", "sources.7z", "photos.7z"}) {
        EXPECT_TRUE(fs::exists(demo_ / "out" / made)) << made;
        EXPECT_NE(screen.find(made), std::string::npos) << made << "\n" << screen;
    }
    EXPECT_EQ(screen.find("Total bytes  0─"), std::string::npos) << screen;
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
}

// Each archive's block of the log starts on a clear screen, made by
// scrolling what was there up into the terminal's scrollback: after the run
// every block, and what the archivers said in it, can still be read above.
// tmux here keeps no cleared screen, as xterm does not.
TEST_F(Interactive, TheLogOfARunFromTheMenuStaysInTheScrollback) {
    Start();
    pane().Tmux("set -g scroll-on-clear off");
    Expect("g", "Beginning Time was");
    const std::string history = pane().Tmux("capture-pane -p -S - -E - -t t");
    for (const char* name : {"reports.zip", "oldtools.arj", "games.lzh", "sources.tgz", "photos.7z"})
        EXPECT_NE(history.find(std::string("Now we will extract all files from ") + name), std::string::npos)
            << name << "\n" << history;
    // The first block whole, the archivers' own lines with it.
    const std::size_t first = history.find("Copying file from ");
    ASSERT_NE(first, std::string::npos);
    const std::size_t second = history.find("Copying file from ", first + 1);
    ASSERT_NE(second, std::string::npos);
    const std::string block = history.substr(first, second - first);
    for (const char* line : {"Now we will extract all files from ", "Now we will archive all files in the subdir",
                             "Everything is Ok", "Now delete all the files in the $work$ directory"})
        EXPECT_NE(block.find(line), std::string::npos) << line << "\n" << block;
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Interactive, GoStartedWithJobsRunsThemInTheirOwnDirectories) {
    // The archive command notes where it runs.
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    cfg.replace(cfg.find("7zz a -bd -y"), 12, "sh -c 'pwd >> ../../dirs; exec 7zz a -bd -y \"$@\"' sh");
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start("", "--jobs 3");
    Expect("g", "Beginning Time was");
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    for (const char* made : {"reports.7z", "oldtools.7z", "games.7z", "sources.7z", "photos.7z"})
        EXPECT_TRUE(fs::exists(demo_ / "out" / made)) << made;
    const std::string work = fs::canonical(demo_).string() + "/$work$/";
    std::set<std::string> dirs;
    std::istringstream lines(ReadFile(demo_ / "dirs"));
    for (std::string line; std::getline(lines, line);) dirs.insert(line);
    EXPECT_EQ(dirs, (std::set<std::string> {work + "1", work + "2", work + "3"}));
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
}

// With jobs, the blocks of the log come as each archive is done; until then
// the progress line of the command line stands on the log's last row.
TEST_F(Interactive, GoWithJobsShowsTheProgressWhileTheJobsWork) {
    // Every archive command waits until the test lets it go on.
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    cfg.replace(cfg.find("7zz a -bd -y"), 12,
                "sh -c 'while [ ! -e ../../go ]; do sleep 0.05; done; exec 7zz a -bd -y \"$@\"' sh");
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start("", "--jobs 2");
    pane().Keys("g");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] {
        const std::string screen = pane().Screen();
        return screen.find("[1/5] ") != std::string::npos && screen.find("ETA") != std::string::npos;
    })) << pane().Screen();
    EXPECT_EQ(pane().Screen().find("Portivo 2.1"), std::string::npos) << pane().Screen();
    WriteFile(demo_ / "go", "");
    ASSERT_TRUE(pane().WaitFor("Beginning Time was")) << pane().Screen();
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    for (const char* made : {"reports.7z", "oldtools.7z", "games.7z", "sources.7z", "photos.7z"})
        EXPECT_TRUE(fs::exists(demo_ / "out" / made)) << made;
    // The progress line left no trace in the log.
    const std::string history = pane().Tmux("capture-pane -p -S - -E - -t t");
    EXPECT_EQ(history.find("ETA"), std::string::npos) << history;
}

// Ctrl+C during a run from the menu: the run says it was interrupted, and
// how many archives were converted, not converted and not tried.
TEST_F(Interactive, AnInterruptedRunSaysSo) {
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    cfg.replace(cfg.find("unzip -q"), 8, "sh -c 'printf \"Unpack %s? \" \"$1\"; read a; unzip -q \"$1\"' x");
    WriteFile(demo_ / "portivo.cfg", cfg);
    pane_ = std::make_unique<TmuxPane>(demo_, "sh -c 'trap \"\" INT; env SHELL=/bin/sh " + Sh(PORTIVO_PROGRAM) +
                                                  "; echo $? > " + Sh(File("status")) + "; sleep 600'");
    ASSERT_TRUE(pane().WaitFor("Total bytes  0")) << pane().Screen();
    pane().Keys("g");
    ASSERT_TRUE(pane().WaitFor("Unpack reports.zip?")) << pane().Screen();
    pane().Keys("C-c");
    ASSERT_TRUE(pane().WaitFor("portivo: the run was interrupted.")) << pane().Screen();
    const std::string screen = pane().Screen();
    // The archives go in name order: three before reports.zip, one after.
    EXPECT_NE(screen.find("\n3 archives converted, 1 not converted, 1 not tried (see above). Press Enter."),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("reports.zip was not converted: "), std::string::npos) << screen;
    EXPECT_NE(screen.find("; the run was interrupted"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("archive was not converted (see above)"), std::string::npos) << screen;
    pane().Keys("Enter");
    ASSERT_TRUE(pane().WaitFor("Beginning Time was")) << pane().Screen();
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    EXPECT_FALSE(fs::exists(demo_ / "out" / "reports.7z"));
    EXPECT_FALSE(fs::exists(demo_ / "out" / "sources.7z"));
    EXPECT_TRUE(fs::exists(demo_ / "out" / "games.7z"));
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Interactive, GoOfOneJobLetsAnArchiverAskOnTheTerminalAndCtrlCStopsTheRun) {
    fs::copy_file(demo_ / "in" / "reports.zip", demo_ / "in" / "reports2.zip");
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    // The answer is noted beside the pane too: the next archive clears the
    // screen, maybe before a look at the pane has found the answer there.
    cfg.replace(cfg.find("unzip -q"), 8,
                "sh -c 'printf \"Unpack %s? \" \"$1\"; read a; echo \"answer $a\" | tee -a ../answers; unzip -q \"$1\"' x");
    WriteFile(demo_ / "portivo.cfg", cfg);
    // The shell itself ignores Ctrl+C, so that it can say how the run ended.
    TmuxPane pane(demo_, "sh -c 'trap \"\" INT; " + Sh(PORTIVO_PROGRAM) + " GO; echo \"portivo ended: $?\"; sleep 600'");
    ASSERT_TRUE(pane.WaitFor("Unpack reports")) << pane.Screen();
    const bool secondFirst = pane.Screen().find("Unpack reports2.zip?") != std::string::npos;
    pane.Text("yes");
    pane.Keys("Enter");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return ReadFile(demo_ / "answers") == "answer yes\n"; })) << pane.Screen();
    ASSERT_TRUE(pane.WaitFor(secondFirst ? "Unpack reports.zip?" : "Unpack reports2.zip?")) << pane.Screen();
    pane.Keys("C-c");
    ASSERT_TRUE(pane.WaitFor("portivo ended: 130")) << pane.Screen();
    EXPECT_EQ(ReadFile(demo_ / "answers"), "answer yes\n");
    EXPECT_TRUE(fs::exists(demo_ / "out" / (secondFirst ? "reports2.7z" : "reports.7z")));
    EXPECT_FALSE(fs::exists(demo_ / "out" / (secondFirst ? "reports.7z" : "reports2.7z")));
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
}

TEST_F(Interactive, ArchivesNotConvertedAreSaidBeforeTheScreenReturns) {
    WriteFile(demo_ / "in" / "broken.zip", "no zip at all");
    Start();
    Expect("g", "1 archive was not converted (see above). Press Enter.");
    EXPECT_NE(pane().Screen().find("broken.zip was not converted"), std::string::npos) << pane().Screen();
    EXPECT_EQ(pane().Screen().find("Beginning Time was"), std::string::npos);
    Expect("Enter", "Beginning Time was");
    EXPECT_FALSE(fs::exists(demo_ / "out" / "broken.7z"));
    EXPECT_TRUE(fs::exists(demo_ / "out" / "reports.7z"));
}

TEST_F(Interactive, GoStartedWithRecursiveMirrorsTheTree) {
    fs::create_directories(demo_ / "in" / "old" / "deeper");
    fs::copy_file(demo_ / "in" / "reports.zip", demo_ / "in" / "old" / "deeper" / "reports.zip");
    Start("", "-r");
    Expect("g", "Beginning Time was");
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    EXPECT_TRUE(fs::exists(demo_ / "out" / "reports.7z"));
    EXPECT_TRUE(fs::exists(demo_ / "out" / "old" / "deeper" / "reports.7z"));
    EXPECT_TRUE(fs::exists(demo_ / "in" / "old" / "deeper" / "reports.zip"));
}

TEST_F(Interactive, GoOfTheFullScreenProgramVerifiesWhenStartedSo) {
    // An archive command that leaves one file out of every archive.
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    cfg.replace(cfg.find("7zz a -bd -y"), 12, "7zz a -bd -y -x!numbers.txt");
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start("", "--verify");
    Expect("g", "5 archives were not converted (see above). Press Enter.");
    EXPECT_NE(pane().Screen().find("reports.zip was not converted: numbers.txt is missing from the new"),
              std::string::npos)
        << pane().Screen();
    Expect("Enter", "Beginning Time was");
    EXPECT_TRUE(fs::is_empty(demo_ / "out"));
}

TEST_F(Interactive, OptionsEditSettingsAndSaveThem) {
    Start();
    // Input path, changed with Enter: the input window follows it.
    Expect("d", "saVe configuration");
    Expect("Enter", "Instructions");
    pane().Keys("End BSpace");
    pane().Text("zip");
    Expect("Enter", "[in/*.zip]");
    EXPECT_EQ(pane().Screen().find("games.lzh"), std::string::npos);

    // Changed, then Esc: the value stays.
    Expect("d", "saVe configuration");
    Expect("o", "Output path");
    pane().Text("/elsewhere");
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));
    EXPECT_NE(pane().Screen().find("[out]"), std::string::npos);

    // The archive command, then at once its extension.
    Expect("d", "saVe configuration");
    Expect("a", "[Archive command]");
    Expect("Escape", "[New file ext.]");
    EXPECT_NE(pane().Screen().find("This is the file extension that is the DEFAULT"), std::string::npos);
    Expect("Escape", "[Portivo 2.1]");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));

    // The colour toggle to Mono: the title box and menus change at once,
    // the file windows keep their colours.
    const std::string before = pane().ScreenWithColours();
    Expect("d", "saVe configuration");
    Expect("c", "[Color toggle]");
    pane().Keys("End BSpace BSpace BSpace BSpace BSpace");
    pane().Text("Mono");
    Expect("Enter", "[Portivo 2.1]");
    const auto was = VisibleCells(before);
    const auto now = VisibleCells(pane().ScreenWithColours());
    EXPECT_NE(now[0], was[0]) << "the title box in the monochrome set";
    EXPECT_EQ(now[6], was[6]) << "the file windows keep their colours";

    // The snow toggle, then save.
    Expect("d", "saVe configuration");
    Expect("s", "[Snow toggle]");
    pane().Keys("End BSpace BSpace BSpace BSpace");
    pane().Text("slow");
    Expect("Enter", "[Portivo 2.1]");
    Expect("d", "saVe configuration");
    pane().Keys("v");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return ReadFile(demo_ / "portivo.cfg").starts_with("in/*.zip\r\n"); }));
    const std::string saved = ReadFile(demo_ / "portivo.cfg");
    std::size_t lines = 0;
    for (std::size_t p = saved.find("\r\n"); p != std::string::npos; p = saved.find("\r\n", p + 2)) ++lines;
    EXPECT_EQ(lines, 60u);
    EXPECT_TRUE(saved.starts_with("in/*.zip\r\nout\r\n$work$\r\n7zz a -bd -y\r\n.7z\r\nMONO\r\nSLOW\r\n")) << saved;
    EXPECT_EQ(saved.find("never read"), std::string::npos);  // the notes after the end mark are gone
}

// Long paths and names stay inside their windows and fields: titles are cut
// with a mark, the settings view's values stop at its frame, and a long file
// name is shortened so that its size and date stay in view.
TEST_F(Interactive, LongPathsAndNamesAreClippedToTheirWindows) {
    const std::string deep = "a-directory-whose-name-is-long-enough/and-another-one-below-it";
    fs::create_directories(demo_ / deep);
    WriteFile(demo_ / deep / "a-very-long-archive-name-that-goes-on.zip", std::string(4321, 'z'));
    WriteFile(demo_ / deep / "short.zip", "zz");
    const std::string far = "/" + std::string(973, 'p');  // 974 characters
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    ASSERT_TRUE(cfg.starts_with("in/*.*\nout\n")) << cfg.substr(0, 20);
    cfg.replace(0, 11, deep + "/*.zip\n" + far + "\n");
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start();
    const char32_t kMark = U'\u00BB';
    auto cells = [&] {
        auto term = std::make_unique<testing::VtermHarness>();
        term->FeedCapture(pane().ScreenWithColours());
        return term;
    };
    auto term = cells();
    auto at = [&](int row, int col) { return testing::Glyph(term->Cell(row, col)); };
    // The two frames meet where they should, each title cut on its own border.
    EXPECT_EQ(at(5, 1), U'┌');
    EXPECT_EQ(at(5, 2), U'[');
    EXPECT_EQ(at(5, 37), kMark);
    EXPECT_EQ(at(5, 38), U']');
    EXPECT_EQ(at(5, 40), U'┐');
    EXPECT_EQ(at(5, 41), U'┌');
    EXPECT_EQ(at(5, 42), U'[');
    EXPECT_EQ(at(5, 43), U'/');
    EXPECT_EQ(at(5, 77), kMark);
    EXPECT_EQ(at(5, 78), U']');
    EXPECT_EQ(at(5, 80), U'┐');
    for (int row = 6; row <= 23; ++row)
        for (int col : {1, 40, 41, 80}) EXPECT_EQ(at(row, col), U'│') << row << "," << col << "\n" << pane().Screen();
    // The long name keeps its start and extension; size and date stay in
    // their columns.
    const std::string screen = pane().Screen();
    EXPECT_NE(screen.find("│ a-very-l».zip       4321    "), std::string::npos) << screen;
    EXPECT_NE(screen.find("│ short.zip              2    "), std::string::npos) << screen;

    // The settings view: each value ends at the view's frame, with the mark.
    Expect("v", "Press any key to continue");
    term = cells();
    for (int row = 9; row <= 17; ++row) EXPECT_EQ(at(row, 61), U'│') << row << "\n" << pane().Screen();
    EXPECT_EQ(at(9, 60), kMark) << pane().Screen();  // the input path
    EXPECT_EQ(at(10, 42), U'/');
    EXPECT_EQ(at(10, 60), kMark);  // the output path
    EXPECT_EQ(at(11, 42), U'$');   // a short value as it is
    EXPECT_EQ(at(11, 48), U' ');
    EXPECT_EQ(at(19, 1), U'│');  // below the view, the windows untouched
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Default Settings") == std::string::npos; }));
    EXPECT_EQ(pane().Screen(), screen);
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// A terminal whose terminfo pads its sequences (vt100): the padding is a
// delay, never text on the screen, in the full-screen program or its log.
TEST_F(Interactive, PaddingOfTheTerminalIsNeverPrinted) {
    pane_ = std::make_unique<TmuxPane>(demo_, "env SHELL=/bin/sh TERM=vt100 " + Sh(PORTIVO_PROGRAM) + "; echo $? > " +
                                                  Sh(File("status")) + "; sleep 600");
    ASSERT_TRUE(pane().WaitFor("Total bytes  0")) << pane().Screen();
    Expect("g", "Beginning Time was");
    EXPECT_EQ(pane().Tmux("capture-pane -p -S - -t t").find("$<"), std::string::npos)
        << pane().Tmux("capture-pane -p -S - -t t");
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
    const std::string all = pane().Tmux("capture-pane -p -S - -t t");
    EXPECT_EQ(all.find("$<"), std::string::npos) << all;
    EXPECT_TRUE(fs::exists(demo_ / "out" / "reports.7z"));
}

// A terminal that cannot move the cursor is refused with one line, before
// anything is sent to it.
TEST_F(Interactive, ADumbTerminalIsRefusedWithOneLine) {
    pane_ = std::make_unique<TmuxPane>(demo_, "env TERM=dumb " + Sh(PORTIVO_PROGRAM) + " 2> " + Sh(File("err")) +
                                                  "; echo $? > " + Sh(File("status")) + "; sleep 600");
    EXPECT_EQ(ExitStatus(), "1\n");
    const std::string err = ReadFile(File("err"));
    EXPECT_NE(err.find("TERM=dumb"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string screen = pane().Screen();
    EXPECT_EQ(screen.find_first_not_of("\n"), std::string::npos) << "nothing on the terminal: " << screen;
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
}

// A paste goes into the field being edited as text: its line ends do not
// end the edit and what follows them runs nothing. Pasted at the bar, it is
// ignored whole.
TEST_F(Interactive, APasteIsTextInTheFieldAndNothingAtTheBar) {
    Start();
    auto paste = [&](const std::string& text) {
        pane().Tmux("set-buffer -b p -- " + Sh(text));
        pane().Tmux("paste-buffer -p -d -b p -t t");
    };
    Expect("d", "saVe configuration");
    Expect("o", "Output path");
    pane().Keys("End");
    paste("/x\ng\rv");
    ASSERT_TRUE(pane().WaitFor("out/xgv")) << pane().Screen();
    EXPECT_NE(pane().Screen().find("Instructions"), std::string::npos) << "the edit goes on";
    Expect("Enter", "[Portivo 2.1]");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));
    EXPECT_NE(pane().Screen().find("[out/xgv]"), std::string::npos) << pane().Screen();

    // At the bar: "g" would start a run, "d" open the options.
    const std::string bar = pane().Screen();
    paste("gd\n");
    pane().Keys("Right");  // a key typed after it still works
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() != bar; })) << pane().Screen();
    EXPECT_EQ(pane().Screen().find("saVe configuration"), std::string::npos) << pane().Screen();
    EXPECT_EQ(pane().Screen().find("Now we will"), std::string::npos) << pane().Screen();
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
    EXPECT_TRUE(fs::is_empty(demo_ / "out"));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// Values longer than the field's 78 cells: kept whole when left with Enter,
// and typed beyond the field's width, the field scrolling sideways.
TEST_F(Interactive, LongValuesAreEditedWhole) {
    const std::string deep = "a-directory-whose-name-is-long-enough/and-another-one-below-it/and-a-third-to-pass-the-field";
    fs::create_directories(demo_ / deep);
    WriteFile(demo_ / deep / "deep.zip", "");
    const std::string mask = (demo_ / deep).string() + "/*.zip";
    ASSERT_GT(mask.size(), 120u);
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    cfg.replace(0, cfg.find('\n'), mask);
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start();
    ASSERT_TRUE(pane().WaitFor("deep.zip")) << pane().Screen();

    // The field shows the end of the value, the cursor in its last cell.
    Expect("d", "saVe configuration");
    Expect("Enter", "Instructions");
    EXPECT_TRUE(pane().Row(2).starts_with("│" + mask.substr(mask.size() - 77))) << pane().Row(2);
    EXPECT_EQ(pane().CursorAt(), "1 78");
    // Home shows its start.
    pane().Keys("Home");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(2).starts_with("│" + mask.substr(0, 78) + "│"); }))
        << pane().Row(2);
    Expect("Enter", "deep.zip");

    // A value typed far beyond the field's width.
    std::string typed;
    for (int i = 0; typed.size() < 150; ++i) typed += "out-" + std::to_string(i) + "/";
    Expect("d", "saVe configuration");
    Expect("o", "[Output path]");
    pane().Keys("Home C-End");
    pane().Text(typed);
    ASSERT_TRUE(pane().WaitFor(typed.substr(typed.size() - 77))) << pane().Screen();
    Expect("Enter", "[Portivo 2.1]");

    Expect("d", "saVe configuration");
    pane().Keys("v");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return ReadFile(demo_ / "portivo.cfg").starts_with(mask + "\r\n"); }));
    EXPECT_TRUE(ReadFile(demo_ / "portivo.cfg").starts_with(mask + "\r\n" + typed + "\r\n"))
        << ReadFile(demo_ / "portivo.cfg").substr(0, 400);
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("saVe configuration") == std::string::npos; }));
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Interactive, ASaveThatCannotKeepAValueSaysWhyAndLeavesTheFile) {
    const std::string old = ReadFile(demo_ / "portivo.cfg");
    Start();
    Expect("d", "saVe configuration");
    Expect("a", "[Archive command]");
    pane().Keys("End");
    pane().Text(" -p\"a,b\"");
    Expect("Enter", "[New file ext.]");
    Expect("Escape", "[Portivo 2.1]");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));
    const std::string before = pane().ScreenWithColours();
    Expect("d", "saVe configuration");
    Expect("v", "[Not saved]");
    EXPECT_TRUE(pane().WaitFor("without them the comma would split it.")) << pane().Screen();
    EXPECT_NE(pane().Screen().find("not changed: value 4 has a"), std::string::npos) << pane().Screen();
    EXPECT_EQ(ReadFile(demo_ / "portivo.cfg"), old);
    // A key takes the window away and gives the screen back as it was.
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Not saved") == std::string::npos; }))
        << pane().Screen();
    const auto want = VisibleCells(before);
    TmuxPane::WaitUntil([&] { return VisibleCells(pane().ScreenWithColours()) == want; });
    const auto got = VisibleCells(pane().ScreenWithColours());
    for (std::size_t r = 0; r < want.size(); ++r) EXPECT_EQ(got[r], want[r]) << "row " << r + 1;
    EXPECT_EQ(ReadFile(demo_ / "portivo.cfg"), old);
}

TEST_F(Interactive, ShellAndBack) {
    Start();
    Expect("s", "shell$");
    pane().Text("touch in/fromshell.zip; cd /; exit");
    Expect("Enter", "fromshell.zip");
    EXPECT_NE(pane().Screen().find("[Portivo 2.1]"), std::string::npos);
    // The program's directory is the one from before the shell.
    Expect("v", "Default Settings");
    Expect("x", "[Portivo 2.1]");
    // The empty archive made in the shell is no zip: the run says so first.
    Expect("g", "fromshell.zip was not converted");
    Expect("Enter", "Beginning Time was");
    // The run found its relative paths from the same directory as before.
    EXPECT_TRUE(fs::exists(demo_ / "out" / "reports.7z"));
}

TEST_F(Interactive, ViewDefaultsLeavesTheScreenExactlyAsItWas) {
    Start();
    const std::string before = pane().ScreenWithColours();
    Expect("v", "Press any key to continue");
    EXPECT_NE(pane().Screen().find("Work Directory      $work$"), std::string::npos) << pane().Screen();
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Default Settings") == std::string::npos; }));
    // The highlight is back on InputDir: the bar restarts there.
    const auto want = VisibleCells(before);
    const auto got = VisibleCells(pane().ScreenWithColours());
    for (std::size_t r = 0; r < want.size(); ++r) EXPECT_EQ(got[r], want[r]) << "row " << r + 1;
}

TEST_F(Interactive, EscEndsWithTheScreenKeptAndTheCursorBelowIt) {
    Start();
    const std::string screen = pane().Screen();
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
    EXPECT_EQ(pane().Screen(), screen);
    EXPECT_EQ(pane().CursorAt(), "24 0");  // row 25, column 1: below the last frame
    ExpectTerminalGivenBack();
}

TEST_F(Interactive, AFailureGivesTheTerminalBackAndReportsOnIt) {
    // A work directory with files in it is not the run's to empty.
    fs::create_directory(demo_ / "$work$");
    WriteFile(demo_ / "$work$" / "keep.txt", "mine");
    Start();
    pane().Keys("g");
    EXPECT_EQ(ExitStatus(), "1\n");
    const std::string screen = pane().Screen();
    EXPECT_NE(screen.find("Please locate PORTIVO.CFG and start the program from"), std::string::npos) << screen;
    EXPECT_NE(screen.find("is not empty"), std::string::npos) << screen;
    EXPECT_EQ(ReadFile(demo_ / "$work$" / "keep.txt"), "mine");
    ExpectTerminalGivenBack();
}

TEST_F(Interactive, AFailureDuringTheRunLeavesTheWorkDirectoryEmpty) {
    Start("COMSPEC=/nonexistent/shell");
    pane().Keys("g");
    EXPECT_EQ(ExitStatus(), "1\n");
    EXPECT_NE(pane().Screen().find("Please locate PORTIVO.CFG"), std::string::npos) << pane().Screen();
    EXPECT_TRUE(fs::is_directory(demo_ / "$work$"));
    EXPECT_TRUE(fs::is_empty(demo_ / "$work$"));
    ExpectTerminalGivenBack();
}

TEST_F(Interactive, MouseClicksOnTheBarAndInTheOptionsMenu) {
    Start();
    pane().Click(2, 33);  // "Defaults"
    ASSERT_TRUE(pane().WaitFor("saVe configuration")) << pane().Screen();
    const auto rows = pane().Rows();
    int row = 0, col = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (auto c = rows[r].find("Snow toggle"); c != std::string::npos) {
            row = static_cast<int>(r) + 1;
            col = 0;
            // Columns are characters, not bytes: count the frame's glyphs.
            for (std::size_t i = 0; i < c; ++i) col += (static_cast<unsigned char>(rows[r][i]) & 0xC0) != 0x80;
            col += 2;
        }
    ASSERT_GT(row, 0);
    pane().Click(row, col);
    EXPECT_TRUE(pane().WaitFor("[Snow toggle]")) << pane().Screen();
    Expect("Escape", "[Portivo 2.1]");
    pane().Click(2, 23);  // "Go"
    EXPECT_TRUE(pane().WaitFor("Beginning Time was")) << pane().Screen();
}

// Clicks where nothing reads the mouse are forgotten: the bar that comes
// next neither chooses nor cancels on them. Column 40 of the bar is "Shell",
// column 65 "ESC to Exit".
TEST_F(Interactive, ClicksWhereNothingReadsTheMouseAreNotActedOnLater) {
    Start();
    auto barIsAlive = [&](const char* after) {
        // Right moves the highlight from InputDir: the bar restarted and waits.
        pane().Keys("Right");
        EXPECT_TRUE(pane().WaitFor("Access the File Information")) << after << "\n" << pane().Screen();
        pane().Keys("Left");
        EXPECT_TRUE(pane().WaitFor("Access the Input Directory")) << after << "\n" << pane().Screen();
    };
    // On the line editor's field, then Esc.
    Expect("d", "saVe configuration");
    Expect("Enter", "Instructions");
    pane().Click(2, 40);
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Instructions") == std::string::npos; }));
    barIsAlive("a click on the editor's field");
    // A right click while browsing, then Esc.
    Expect("Enter", "Access the Input Directory");
    pane().Click(10, 20, 2);
    const std::string browsing = pane().ScreenWithColours();
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().ScreenWithColours() != browsing; }));
    barIsAlive("a right click while browsing");
    // On a "Press any key" window.
    Expect("v", "Press any key to continue");
    pane().Click(12, 65);
    pane().Click(12, 65, 2);
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Default Settings") == std::string::npos; }));
    barIsAlive("clicks on a Press any key window");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// A press beside a menu chooses nothing: below the bar it is ignored, beside
// the options menu it closes it as Esc does.
TEST_F(Interactive, ClicksBesideAMenuChooseNothing) {
    Start();
    pane().Click(12, 65);  // on the output window, under "ESC to Exit"
    pane().Click(12, 65, 2);
    // Off the bar the pointer points at nothing: the highlight stays on
    // InputDir, and the program goes on.
    Expect("Left", "Exit the program.");
    Expect("Left", "View all of the Default Settings.");

    Expect("d", "saVe configuration");
    pane().Click(12, 5);  // level with "Archive command", left of the menu
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("saVe configuration") == std::string::npos; }))
        << pane().Screen();
    EXPECT_EQ(pane().Screen().find("Archive command"), std::string::npos) << pane().Screen();
    Expect("Right", "Access the File Information");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// The terminal going away ends the program in every state, waiting for
// input or polling for it: by the hang-up signal, or, where that is
// ignored, by the end of its input. Either way the status is 129.
TEST_F(Interactive, ATerminalThatGoesAwayEndsTheProgram) {
    struct State {
        const char* name;
        std::string keys;
        const char* shows;
    };
    const State states[] = {
        {"the bar menu", "", "Access the Input Directory"},
        {"the options menu", "d", "saVe configuration"},
        {"a browse window", "Enter", "Access the Input Directory"},
        {"the line editor", "d Enter", "Instructions"},
        {"a Press any key window", "v", "Press any key to continue"},
    };
    for (bool hupIgnored : {false, true}) {
        for (const State& state : states) {
            const std::string what = std::string(state.name) + (hupIgnored ? ", SIGHUP ignored" : "");
            fs::remove(dir_.path() / "status");
            StartOutlivingThePane(hupIgnored);
            const pid_t pid = ProgramPid();
            ASSERT_GT(pid, 0) << what;
            if (!state.keys.empty()) Expect(state.keys, state.shows);
            // The pane helper waits for every process of the pane to end.
            std::string left;
            EXPECT_TRUE(pane().Close(&left)) << what << ": " << left;
            EXPECT_FALSE(TmuxPane::Running(pid)) << what;
            EXPECT_EQ(ExitStatus(), "129\n") << what;
        }
    }
}

// SIGTERM during a run from the menu: the run stops after its step and
// cleans up, then the program ends as the signal asked.
TEST_F(Interactive, SigtermDuringARunEndsTheProgramOnceTheRunHasCleanedUp) {
    std::string cfg = ReadFile(demo_ / "portivo.cfg");
    cfg.replace(cfg.find("7zz a -bd -y"), 12, "sh -c 'sleep 1; exec 7zz a -bd -y \"$@\"' sh");
    WriteFile(demo_ / "portivo.cfg", cfg);
    Start();
    const pid_t pid = ProgramPid();
    ASSERT_GT(pid, 0);
    Expect("g", "Now we will archive all files in the subdir");
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(ExitStatus(), "143\n") << pane().Screen();
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
    int made = 0;
    for (auto& e : fs::directory_iterator(demo_ / "out")) made += e.path().extension() == ".7z";
    EXPECT_LT(made, 5) << "the run went on to the end";
}

// Stopped with SIGTSTP under a shell with job control, the program gives
// the terminal back as on exit; brought back with fg it takes it again and
// shows the whole screen.
// Under a job-control shell, SIGTSTP and Ctrl+Z (which reaches the raw
// terminal as a byte) stop the program as the terminal's own Ctrl+Z would;
// fg brings it back with the whole screen. Where no shell could continue it,
// Ctrl+Z does nothing (the next test).
TEST_F(Interactive, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
    const struct {
        const char* way;
        bool key;  // Ctrl+Z typed, else SIGTSTP sent
    } ways[] = {{"kill -TSTP", false}, {"Ctrl+Z", true}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        pane_ = std::make_unique<TmuxPane>(demo_, "env SHELL=/bin/sh PS1='shell$ ' bash --norc --noprofile -i");
        ASSERT_TRUE(pane().WaitFor("shell$")) << pane().Screen();
        pane().Text(Sh(PORTIVO_BINARY));
        Expect("Enter", "Total bytes  0");
        const pid_t pid = ProgramPid();
        ASSERT_GT(pid, 0);
        const std::string screen = pane().Screen();
        auto modes = [&] { return pane().Tmux("display -p -t t '#{mouse_any_flag} #{cursor_flag}'"); };
        EXPECT_EQ(modes(), "1 0\n");  // mouse reporting on, cursor hidden

        if (w.key) pane().Keys("C-z");
        else ASSERT_EQ(::kill(pid, SIGTSTP), 0);
        ASSERT_TRUE(pane().WaitFor("Stopped")) << pane().Screen();
        EXPECT_TRUE(TmuxPane::WaitUntil([&] { return modes() == "0 1\n"; })) << modes();
        // The shell has the terminal as it had it: its line is edited and echoed.
        pane().Text("echo back in the shell");
        Expect("Enter", "\nback in the shell");

        pane().Text("fg");
        pane().Keys("Enter");
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() == screen; })) << pane().Screen();
        EXPECT_EQ(modes(), "1 0\n");
        // A key acts at once, unechoed: it opens the settings view.
        Expect("v", "Press any key to continue");
        pane().Keys("q");
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() == screen; })) << pane().Screen();
        pane().Keys("Escape");
        ASSERT_TRUE(TmuxPane::WaitUntil([&] { return !TmuxPane::Running(pid); }));
        pane().Text("echo status=$?");
        Expect("Enter", "status=0");
        pane_.reset();
    }
}

TEST_F(Interactive, CtrlZWithoutJobControlDoesNothing) {
    Start();  // under sh -c, in the shell's own process group
    const std::string screen = pane().Screen();
    pane().Keys("C-z");
    Expect("v", "Press any key to continue");  // the next key is read as ever
    const pid_t pid = ProgramPid();
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_EQ(stat[stat.rfind(')') + 2], 'S') << stat;  // waiting, not stopped
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen() == screen; })) << pane().Screen();
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// Most terminals open at 80 x 24: the screen's rows 1 to 24 show, and the
// options menu's status line, which stands on row 25, shows over row 24
// while the menu is open.
TEST_F(Interactive, EightyByTwentyFourShowsTheScreenAndTheMenusStatusLine) {
    Start("", "", 24);
    auto rows = pane().Rows();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_TRUE(rows[0].starts_with("┌[Portivo 2.1]──")) << rows[0];
    EXPECT_EQ(rows[1], "│ InputDir  OutputDir  Go  Defaults  Shell  View Defaults  ESC to Exit         │");
    EXPECT_TRUE(rows[23].starts_with("└─Total bytes  " + std::to_string(InputBytes()) + "──")) << rows[23];
    const std::string bottom = rows[23];

    Expect("d", "saVe configuration");
    EXPECT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(24).find("Hit [F12] to move menu.") != std::string::npos; }))
        << pane().Screen();
    EXPECT_TRUE(pane().Row(24).starts_with(" Use ")) << pane().Row(24);
    // Moving the menu says so on the same row.
    pane().Keys("F12");
    EXPECT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(24).find("MOVE MENU") != std::string::npos; }))
        << pane().Screen();
    pane().Keys("F12");
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Row(24) == bottom; })) << pane().Screen();
    EXPECT_EQ(pane().Screen().find("saVe configuration"), std::string::npos);

    // A run from the menu, its report and the screen after it.
    Expect("g", "Beginning Time was");
    EXPECT_NE(pane().Screen().find("Press any key to continue"), std::string::npos) << pane().Screen();
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    EXPECT_TRUE(fs::exists(demo_ / "out" / "reports.7z"));
    rows = pane().Rows();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_TRUE(rows[0].starts_with("┌[Portivo 2.1]──")) << rows[0];
    EXPECT_NE(pane().Screen().find("reports.7z"), std::string::npos) << pane().Screen();
    EXPECT_TRUE(rows[23].starts_with("└─Total bytes  ")) << rows[23];
    EXPECT_EQ(rows[23].find("┘└─Total bytes  0─"), std::string::npos) << rows[23];

    // Leaving puts the prompt below the last frame: the screen scrolls by
    // the one row it has not got.
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
    EXPECT_EQ(pane().CursorAt(), "23 0");
    rows = pane().Rows();
    EXPECT_TRUE(rows[22].starts_with("└─Total bytes  ")) << pane().Screen();
    ExpectTerminalGivenBack();
}

// The pointer of a terminal can be anywhere; only on the menu's own cells
// does it move the highlight. Over a file window it chooses nothing.
TEST_F(Interactive, MotionBesideAMenuMovesNoHighlight) {
    Start();
    // Over the input window, below "Go" of the bar: Enter still takes the
    // highlighted InputDir, whose browse recolours the window, and no
    // conversion starts.
    const std::string bar = pane().ScreenWithColours();
    pane().Bytes(typed::Motion(10, 23));
    pane().Bytes(typed::Motion(12, 24));
    pane().Keys("Enter");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().ScreenWithColours() != bar; })) << pane().Screen();
    EXPECT_NE(pane().Screen().find("[Portivo 2.1]"), std::string::npos) << pane().Screen();
    const std::string browsing = pane().ScreenWithColours();
    pane().Keys("Escape");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().ScreenWithColours() != browsing; })) << pane().Screen();
    EXPECT_FALSE(fs::exists(demo_ / "out" / "reports.7z"));
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));

    // In the options menu the same by rows: off the entries nothing moves.
    Expect("d", "saVe configuration");
    pane().Bytes(typed::Motion(3, 70));
    pane().Bytes(typed::Motion(22, 5));
    pane().Keys("Enter");
    EXPECT_TRUE(pane().WaitFor("[Input path]")) << pane().Screen();
    pane().Keys("Escape");
}

// While the terminal is too small for the screen, keys wait; once it is
// large enough the screen comes back and they are read.
TEST_F(Interactive, KeysWaitWhileTheTerminalIsTooSmall) {
    Start();
    pane().Tmux("resize-window -t t -x 60 -y 20");
    ASSERT_TRUE(pane().WaitFor("portivo needs a terminal of at least 80 x 24")) << pane().Screen();
    pane().Keys("v");
    pane().Tmux("resize-window -t t -x 80 -y 25");
    ASSERT_TRUE(pane().WaitFor("Press any key to continue")) << pane().Screen();
    EXPECT_NE(pane().Screen().find("[Portivo 2.1]"), std::string::npos) << pane().Screen();
    pane().Keys("q");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Default Settings") == std::string::npos; }))
        << pane().Screen();
    // Ctrl+C ends the program while the screen cannot be seen.
    pane().Tmux("resize-window -t t -x 60 -y 20");
    ASSERT_TRUE(pane().WaitFor("portivo needs a terminal of at least 80 x 24")) << pane().Screen();
    pane().Keys("g C-c");
    EXPECT_EQ(ExitStatus(), "130\n") << pane().Screen();
    EXPECT_FALSE(fs::exists(demo_ / "out" / "reports.7z"));  // the g waiting before it never acted
}

}  // namespace
}  // namespace portivo
