// Keys and clicks typed into a real terminal (a tmux pane) reach the program
// as the PC codes. The probe prints one line per key or click.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class TmuxInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        socket_ = ::testing::TempDir() + "portivo-input-" + std::to_string(getpid()) + ".sock";
        Tmux("new-session -d -x 80 -y 25 " + std::string(INPUT_PROBE));
        ASSERT_TRUE(WaitForLines(1)) << Screen();
        ASSERT_EQ(Lines().front(), "ready buttons 3");
    }
    void TearDown() override {
        Tmux("kill-server");
        unlink(socket_.c_str());
    }

    std::string Tmux(const std::string& args) {
        std::string command = "tmux -S " + socket_ + " -f /dev/null " + args + " 2>/dev/null";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t n = 0;
            while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            pclose(p);
        }
        return out;
    }
    std::string Screen() { return Tmux("capture-pane -p"); }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream in(Screen());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    // Waits until the probe has printed count lines (or gives up after a while).
    bool WaitForLines(std::size_t count) {
        for (int i = 0; i < 400; ++i) {
            if (Lines().size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    // Sends, then waits for the lines it should print, so that no two sends
    // run together (Esc followed at once by a key would be Alt+key).
    void Step(const std::string& sendKeysArgs, std::size_t newLines) {
        std::size_t before = Lines().size();
        Tmux("send-keys " + sendKeysArgs);
        if (newLines > 0) {
            EXPECT_TRUE(WaitForLines(before + newLines)) << sendKeysArgs << "\n" << Screen();
        }
    }

    std::string socket_;
};

// An SGR mouse report as hex bytes for send-keys -H.
std::string Sgr(int button, int row, int col, bool release) {
    std::string text = "\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) +
                       (release ? "m" : "M");
    std::string hex = "-H";
    char byte[4];
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += " ";
        hex += byte;
    }
    return hex;
}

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
    Step(Sgr(35, 3, 4, false) + Sgr(0, 5, 10, false).substr(2) + Sgr(0, 5, 10, true).substr(2), 1);
    Step(Sgr(2, 20, 70, false) + Sgr(2, 20, 70, true).substr(2), 1);
    Step("IC", 1);
    Tmux("send-keys F12");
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
