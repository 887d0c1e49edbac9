#pragma once
// The full-screen program in a real terminal: a tmux pane of 80 x 25 running
// the real binary on a demo directory of real archives, driven by keys and
// mouse reports as a user sends them. The fixture the interactive tests share.
#include "screen_compare.h"
#include "test_support.h"
#include "tmux_pane.h"
#include "vterm_harness.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace portivo {

using testing::ReadFile;
using testing::RunIn;
using testing::Sh;
using testing::TempDir;
using testing::TmuxPane;
using testing::WriteFile;
namespace fs = std::filesystem;

// What a person sees in each cell of a pane captured with its colours: the
// glyph and the background, and the foreground where the glyph is no blank.
inline std::vector<std::string> VisibleCells(const std::string& capture) {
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

// The demo's archive command and its extraction of zips, as the tests wrap
// them.
inline const std::string kDemoArchiver = "7zz a -bd -y -snl";
inline const std::string kDemoUnzip = "unzip -q -o";

// The demo's archive command, run once a shell line of the test's has.
inline std::string ArchiverAfter(const std::string& line) {
    return "sh -c '" + line + "; exec " + kDemoArchiver + " \"$@\"' sh";
}

class Interactive : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = RunIn(dir_.path(), Sh(std::string(PORTIVO_SOURCE_DIR) + "/scripts/make-demo.sh") + " demo");
        ASSERT_EQ(r.status, 0) << r.err;
        demo_ = dir_.path() / "demo";
    }
    // One change of the demo's settings: the first `what` becomes `with`.
    struct Change {
        std::string what, with;
    };
    // The demo's settings file with each change made, in order.
    void ChangeSettings(std::initializer_list<Change> changes) {
        std::string cfg = ReadFile(demo_ / "portivo.cfg");
        for (const Change& c : changes) {
            const std::size_t at = cfg.find(c.what);
            ASSERT_NE(at, std::string::npos) << "no " << c.what << " in the settings";
            cfg.replace(at, c.what.size(), c.with);
        }
        WriteFile(demo_ / "portivo.cfg", cfg);
    }
    // Starts the program and waits for its main screen. Its exit status and
    // the terminal's modes before and after it go to files, and the pane
    // stays as the program left it.
    void Start(const std::string& env = "", const std::string& args = "", int rows = 25, int cols = 80) {
        pane_ = std::make_unique<TmuxPane>(demo_, "stty -g > " + Sh(File("modes.before")) +
                                                      "; env SHELL=/bin/sh PS1='shell$ ' " + env + " " +
                                                      Sh(PORTIVO_PROGRAM) + " " + args + "; echo $? > " +
                                                      Sh(File("status")) + "; stty -g > " + Sh(File("modes.after")) +
                                                      "; sleep 600",
                                           cols, rows);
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

}  // namespace portivo
