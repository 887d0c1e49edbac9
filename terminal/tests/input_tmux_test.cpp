// Keys and clicks typed into a real terminal (a tmux pane) reach the program
// as the PC codes. The probe prints one line per key or click.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tmux_pane.h"

namespace {

class TmuxInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane_ = std::make_unique<portivo::testing::TmuxPane>(dir_.path(), std::string(PORTIVO_PROGRAM));
        ASSERT_TRUE(WaitForLines(1)) << pane_->Screen();
        ASSERT_EQ(Lines().front(), "ready buttons 3");
    }

    std::string Screen() { return pane_->Screen(); }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const std::string& line : pane_->Rows())
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    // Waits until the probe has printed count lines (or gives up after a while).
    bool WaitForLines(std::size_t count) {
        return portivo::testing::TmuxPane::WaitUntil([&] { return Lines().size() >= count; });
    }
    // Sends, then waits for the lines it should print, so that no two sends
    // run together (Esc followed at once by a key would be Alt+key).
    void Step(const std::string& sendKeysArgs, std::size_t newLines) {
        std::size_t before = Lines().size();
        pane_->Keys(sendKeysArgs);
        EXPECT_TRUE(WaitForLines(before + newLines)) << sendKeysArgs << "\n" << Screen();
    }
    // The same with raw bytes, sent in one piece.
    void StepBytes(const std::string& bytes, std::size_t newLines) {
        std::size_t before = Lines().size();
        pane_->Bytes(bytes);
        EXPECT_TRUE(WaitForLines(before + newLines)) << Screen();
    }

    portivo::testing::TempDir dir_;
    std::unique_ptr<portivo::testing::TmuxPane> pane_;
};

TEST_F(TmuxInputTest, KeysAndClicksArriveAsPcCodes) {
    Step("a", 1);
    Step("Enter", 1);
    Step("Up", 1);
    Step("C-Left", 1);
    Step("C-End", 1);
    Step("F1", 1);
    Step("BSpace", 1);
    Step("M-x", 1);
    Step("Escape", 1);
    // The pointer moves over row 3, then the left button is clicked at row 5, column 10.
    StepBytes(portivo::typed::Motion(3, 4) + portivo::typed::Click(5, 10), 1);
    StepBytes(portivo::typed::Click(20, 70, 2), 1);
    Step("IC", 1);
    pane_->Keys("F12");
    Step("l", 2);
    Step("-l \xc3\xa9", 1);

    std::vector<std::string> expected = {
        "ready buttons 3",
        "key 97 30",
        "key 13 28",
        "key 0 72",
        "key 0 115",
        "key 0 117",
        "key 0 59",
        "key 8 14",
        "key 0 45",
        "key 27 1",
        "click left 1 right 0 at 5 10",
        "click left 0 right 1 at 20 70",
        "key 0 82",
        "key 108 38",
        "locks insert -1 scroll -1",
        "key 130 0",
    };
    EXPECT_EQ(Lines(), expected) << Screen();
}

}  // namespace
