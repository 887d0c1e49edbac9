// Runs started from the full-screen program in a real terminal: the log,
// jobs, interrupts, failures, and the screen it returns to.
#include "interactive_fixture.h"

#include <thread>

#include <gtest/gtest.h>
#include <csignal>
#include <set>
#include <sstream>

namespace portivo {
namespace {

TEST_F(Interactive, GoConvertsWithItsLogThenShowsTheOutputAndTheTimes) {
    // An archiver that takes its time, so that the log can be seen.
    ChangeSettings({{kDemoArchiver, ArchiverAfter("sleep 1")}});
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
    // The archive command notes where it runs, below its job's directory,
    // beside the work directory: the layers of the box that would stop it
    // are taken away.
    ChangeSettings({{kDemoArchiver, ArchiverAfter("pwd >> ../../../dirs")}});
    Start("PORTIVO_TEST_WITHOUT=landlock,namespaces", "--jobs 3");
    Expect("g", "Beginning Time was");
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("Beginning Time") == std::string::npos; }));
    for (const char* made : {"reports.7z", "oldtools.7z", "games.7z", "sources.7z", "photos.7z"})
        EXPECT_TRUE(fs::exists(demo_ / "out" / made)) << made;
    const std::string work = fs::canonical(demo_).string() + "/$work$/";
    std::set<std::string> dirs;
    std::istringstream lines(ReadFile(demo_ / "dirs"));
    for (std::string line; std::getline(lines, line);) dirs.insert(line);
    EXPECT_EQ(dirs, (std::set<std::string> {work + "1/extracted", work + "2/extracted", work + "3/extracted"}));
    EXPECT_FALSE(fs::exists(demo_ / "$work$"));
}

// With jobs, the blocks of the log come as each archive is done; until then
// the progress line of the command line stands on the log's last row.
TEST_F(Interactive, GoWithJobsShowsTheProgressWhileTheJobsWork) {
    // Every archive command waits until the test lets it go on; it runs in
    // the extraction's directory, below its job's.
    ChangeSettings({{kDemoArchiver, ArchiverAfter("while [ ! -e ../../../go ]; do sleep 0.05; done")}});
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
    // The extractor of reports.zip never ends on its own.
    ChangeSettings({{kDemoUnzip, "sh -c 'echo \"Unpack $1?\"; if [ $1 = ../reports.zip ]; then while :; do sleep 1; done; fi; "
                                 "unzip -q \"$1\"' x"}});
    pane_ = std::make_unique<TmuxPane>(demo_, "sh -c 'trap \"\" INT; env SHELL=/bin/sh " + Sh(PORTIVO_PROGRAM) +
                                                  "; echo $? > " + Sh(File("status")) + "; sleep 600'");
    ASSERT_TRUE(pane().WaitFor("Total bytes  0")) << pane().Screen();
    pane().Keys("g");
    ASSERT_TRUE(pane().WaitFor("Unpack ../reports.zip?")) << pane().Screen();
    pane().Keys("C-c");
    ASSERT_TRUE(pane().WaitFor("portivo: the run was interrupted.")) << pane().Screen();
    const std::string screen = pane().Screen();
    // The archives go in name order: three before reports.zip, one after.
    EXPECT_NE(screen.find("\n3 archives converted, 1 not converted, 1 not tried (see above). Press Enter."),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("reports.zip was not converted: the run was interrupted"), std::string::npos) << screen;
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

// An archiver gets no terminal, even with one job: its question reads end
// of file at once; Ctrl+C then ends a command that never ends on its own.
TEST_F(Interactive, GoOfOneJobGivesAnArchiverNoTerminalAndCtrlCStopsTheRun) {
    fs::copy_file(demo_ / "in" / "reports.zip", demo_ / "in" / "reports2.zip");
    ChangeSettings({{kDemoUnzip,
                     "sh -c 'printf \"Unpack %s? \" \"$1\"; read a; echo \"answer [$a]\"; "
                     "if [ $1 = ../reports2.zip ]; then echo \"ha\"\"ngs\"; while :; do sleep 1; done; fi; unzip -q \"$1\"' x"}});
    // The shell itself ignores Ctrl+C, so that it can say how the run ended.
    TmuxPane pane(demo_, "sh -c 'trap \"\" INT; " + Sh(PORTIVO_PROGRAM) + " GO; echo \"portivo ended: $?\"; sleep 600'");
    ASSERT_TRUE(pane.WaitFor("hangs")) << pane.Screen();
    EXPECT_NE(pane.Screen().find("Unpack ../reports2.zip? answer []"), std::string::npos) << pane.Screen();
    pane.Keys("C-c");
    ASSERT_TRUE(pane.WaitFor("portivo ended: 130")) << pane.Screen();
    EXPECT_TRUE(fs::exists(demo_ / "out" / "reports.7z"));
    EXPECT_FALSE(fs::exists(demo_ / "out" / "reports2.7z"));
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
    ChangeSettings({{kDemoArchiver, kDemoArchiver + " -x!numbers.txt"}});
    Start("", "--verify");
    Expect("g", "5 archives were not converted (see above). Press Enter.");
    EXPECT_NE(pane().Screen().find("reports.zip was not converted: numbers.txt is missing from the new"),
              std::string::npos)
        << pane().Screen();
    Expect("Enter", "Beginning Time was");
    EXPECT_TRUE(fs::is_empty(demo_ / "out"));
}

// A run that cannot start ends nothing: the cause shows in a window and the
// program goes on, its edited values kept.
TEST_F(Interactive, ARunRefusedAtItsStartShowsWhyAndTheProgramGoesOn) {
    // A work directory with files in it is not the run's to empty.
    fs::create_directory(demo_ / "$work$");
    WriteFile(demo_ / "$work$" / "keep.txt", "mine");
    Start();
    Expect("d", "saVe configuration");
    Expect("w", "[Work directory]");
    Expect("Enter", "[Portivo 2.1]");
    Expect("g", "[Not started]");
    std::string screen = pane().Screen();
    EXPECT_NE(screen.find("is not empty"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press any key to continue"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Make the output directory"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("PORTIVO.CFG"), std::string::npos) << screen;
    Expect("x", "Access the Input Directory window");
    EXPECT_EQ(pane().Screen().find("[Not started]"), std::string::npos) << pane().Screen();
    EXPECT_FALSE(pane().Dead());
    EXPECT_EQ(ReadFile(demo_ / "$work$" / "keep.txt"), "mine");
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
    ExpectTerminalGivenBack();
}

// A missing output directory is offered to be made: N keeps the program and
// the edit that named it; Y makes it and the run goes on.
TEST_F(Interactive, AMissingOutputDirectoryIsOfferedToBeMade) {
    Start();
    Expect("d", "saVe configuration");
    Expect("o", "[Output path]");
    pane().Text("/new");
    Expect("Enter", "[Portivo 2.1]");
    Expect("g", "Make the output directory? Y/N");
    EXPECT_NE(pane().Screen().find("does not exist"), std::string::npos) << pane().Screen();
    pane().Keys("x");  // neither Y nor N: still asking
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NE(pane().Screen().find("Make the output directory? Y/N"), std::string::npos) << pane().Screen();
    Expect("n", "Access the Input Directory window");
    EXPECT_FALSE(fs::exists(demo_ / "out" / "new"));
    // The edit is still there.
    Expect("v", "[Default Settings]");
    EXPECT_NE(pane().Screen().find("out/new"), std::string::npos) << pane().Screen();
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("[Default Settings]") == std::string::npos; }));
    Expect("g", "Make the output directory? Y/N");
    pane().Keys("y");
    ASSERT_TRUE(pane().WaitFor("Beginning Time was")) << pane().Screen();
    EXPECT_TRUE(fs::exists(demo_ / "out" / "new" / "reports.7z"));
    pane().Keys("x");
    Expect("Escape", "Save the changed settings? Y/N/Esc");
    pane().Keys("n");
    EXPECT_EQ(ExitStatus(), "0\n");
}

// A run from the menu in which every archive converted shows its summary
// in the time report: the log's last page is gone from the screen at once.
TEST_F(Interactive, ARunWithEveryArchiveConvertedShowsItsSummary) {
    Start();
    Expect("g", "Beginning Time was");
    const std::string screen = pane().Screen();
    EXPECT_NE(screen.find("5 of 5 archives converted in"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press any key to continue"), std::string::npos) << screen;
    pane().Keys("x");
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return pane().Screen().find("archives converted") == std::string::npos; }))
        << pane().Screen();
    pane().Keys("Escape");
    EXPECT_EQ(ExitStatus(), "0\n");
}

TEST_F(Interactive, AFailureDuringTheRunLeavesTheWorkDirectoryEmpty) {
    Start("COMSPEC=/nonexistent/shell");
    pane().Keys("g");
    EXPECT_EQ(ExitStatus(), "1\n");
    EXPECT_EQ(pane().Screen().find("Please locate PORTIVO.CFG"), std::string::npos) << pane().Screen();
    EXPECT_NE(pane().Screen().find("cannot start the command interpreter /nonexistent/shell (COMSPEC)"),
              std::string::npos)
        << pane().Screen();
    EXPECT_TRUE(fs::is_directory(demo_ / "$work$"));
    EXPECT_TRUE(fs::is_empty(demo_ / "$work$"));
    ExpectTerminalGivenBack();
}

// SIGTERM during a run from the menu: the run stops after its step and
// cleans up, then the program ends as the signal asked.
TEST_F(Interactive, SigtermDuringARunEndsTheProgramOnceTheRunHasCleanedUp) {
    ChangeSettings({{kDemoArchiver, ArchiverAfter("sleep 1")}});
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

}  // namespace
}  // namespace portivo
