#include "terminal/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scripted_input.h"
#include "typed_keys.h"

namespace portivo {
namespace {

struct Poll {
    int ascii = -1, scan = -1, left = -1, right = -1;
    bool operator==(const Poll&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Poll& p) {
    return os << "{" << p.ascii << ", " << p.scan << ", " << p.left << ", " << p.right << "}";
}

class KeyboardTest : public ::testing::Test {
protected:
    Poll PollOnce(int mouseFlag = 3) {
        Poll p;
        input.PollInput(mouseFlag, p.ascii, p.scan, p.left, p.right);
        return p;
    }
    // Polls until a key comes, as an idle loop does; gives up after many polls.
    Poll PollForKey() {
        for (int i = 0; i < 1000; ++i) {
            Poll p = PollOnce();
            if (p.ascii != 0 || p.scan != 0) return p;
        }
        return {};
    }
    std::pair<int, int> Position() {
        int row = 0, col = 0;
        input.MouseGetPosition(row, col);
        return {row, col};
    }

    ScriptedInput script;
    KeyboardMouse input {script, script, InputDecoder {}, 3};
};

// An idle poll wakes only for something: it waits on the terminal with no
// timeout, unless a timer is really due (the Esc timeout, or a click that
// waits for the program to read the pointer).
TEST_F(KeyboardTest, AnIdlePollWaitsWithNoTimeoutUnlessATimerIsDue) {
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    ASSERT_FALSE(script.Waits().empty());
    EXPECT_EQ(script.Waits().back(), KeyboardMouse::kNoTimeout);

    // Esc alone: the wait lasts the rest of its timeout, then it is a key.
    const std::int64_t escAt = script.NowMs();
    script.Send("\x1b", 0);
    EXPECT_EQ(PollOnce(), (Poll {27, 1, 0, 0}));
    EXPECT_EQ(script.Waits().back(), InputDecoder::kEscTimeoutMs);
    EXPECT_EQ(script.NowMs() - escAt, InputDecoder::kEscTimeoutMs);

    // A click not yet seen by the program: short waits until it reads the
    // pointer, then the press, then no timeout again.
    script.Send("\x1b[<0;10;5M\x1b[<0;10;5m", 0);
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(script.Waits().back(), KeyboardMouse::kHeldSleepMs);
    Position();
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 1, 0}));
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(script.Waits().back(), KeyboardMouse::kNoTimeout);

    // Waiting for a key: no timeout either.
    script.Send("k");
    const std::size_t from = script.Waits().size();
    int ascii = 0, scan = 0;
    input.WaitKey(ascii, scan);
    EXPECT_EQ(ascii, 'k');
    const std::vector<int> waits(script.Waits().begin() + static_cast<std::ptrdiff_t>(from), script.Waits().end());
    EXPECT_EQ(std::count(waits.begin(), waits.end(), KeyboardMouse::kNoTimeout), 1);
    EXPECT_EQ(std::count_if(waits.begin(), waits.end(), [](int w) { return w > 0; }), 0);
}

TEST_F(KeyboardTest, APollThatNeverWaitsDoesNotSleep) {
    KeyboardMouse eager(script, script, InputDecoder {}, 3, 0);
    Poll p;
    eager.PollInput(1, p.ascii, p.scan, p.left, p.right);
    EXPECT_EQ(p, (Poll {0, 0, 0, 0}));
    EXPECT_EQ(script.NowMs(), 0);
}

TEST_F(KeyboardTest, KeysComeOneAPollWithTheirCodes) {
    script.Send(typed::kUp + typed::kEnter + "a");
    EXPECT_EQ(PollForKey(), (Poll {0, 72, 0, 0}));
    EXPECT_EQ(PollOnce(), (Poll {13, 28, 0, 0}));
    EXPECT_EQ(PollOnce(), (Poll {97, 30, 0, 0}));
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
}

TEST_F(KeyboardTest, AWaitingKeyIsReportedWithoutSleeping) {
    script.Send("ab");
    PollForKey();
    std::int64_t before = script.NowMs();
    EXPECT_EQ(PollOnce(), (Poll {98, 48, 0, 0}));
    EXPECT_EQ(script.NowMs(), before);
}

TEST_F(KeyboardTest, EscAloneArrivesOnceTheTimeoutHasPassed) {
    script.Send("\x1b");
    int polls = 0;
    Poll p;
    do {
        p = PollOnce();
        ++polls;
    } while (p.ascii == 0 && p.scan == 0 && polls < 100);
    EXPECT_EQ(p, (Poll {27, 1, 0, 0}));
    EXPECT_GE(script.NowMs(), ScriptedInput::kKeyGapMs + InputDecoder::kEscTimeoutMs);
    EXPECT_GT(polls, 1);
}

TEST_F(KeyboardTest, InsFlipsInsertAndIsStillAKey) {
    int insertOn = 0, capsOn = 0, numOn = 0, scrollOn = 0;
    input.GetLockKeys(insertOn, capsOn, numOn, scrollOn);
    EXPECT_EQ(insertOn, 0);
    script.Send(typed::kIns);
    EXPECT_EQ(PollForKey(), (Poll {0, 82, 0, 0}));
    input.GetLockKeys(insertOn, capsOn, numOn, scrollOn);
    EXPECT_EQ(insertOn, -1);
    EXPECT_EQ(input.KeyboardFlags(), kFlagInsert);
    script.Send(typed::kIns);
    PollForKey();
    input.GetLockKeys(insertOn, capsOn, numOn, scrollOn);
    EXPECT_EQ(insertOn, 0);
}

TEST_F(KeyboardTest, F12FlipsScrollLockAndGivesNoKey) {
    script.Send(typed::kScrollLock);
    script.Send("x");
    EXPECT_EQ(PollForKey(), (Poll {120, 45, 0, 0}));
    int insertOn = 0, capsOn = 0, numOn = 0, scrollOn = 0;
    input.GetLockKeys(insertOn, capsOn, numOn, scrollOn);
    EXPECT_EQ(scrollOn, -1);
    EXPECT_EQ(insertOn, 0);
    EXPECT_EQ(capsOn, 0);
    EXPECT_EQ(numOn, 0);
    script.Send(typed::kScrollLock);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    input.GetLockKeys(insertOn, capsOn, numOn, scrollOn);
    EXPECT_EQ(scrollOn, 0);
}

TEST_F(KeyboardTest, MouseResetReportsButtonsWhereTheTerminalHasAMouse) {
    int buttons = -1;
    input.MouseReset(buttons);
    EXPECT_EQ(buttons, 3);
    KeyboardMouse noMouse(script, script, InputDecoder {}, 0);
    noMouse.MouseReset(buttons);
    EXPECT_EQ(buttons, 0);
}

TEST_F(KeyboardTest, AClickIsReportedOnceTheProgramHasSeenThePointerThere) {
    script.Send("\x1b[<0;10;5M\x1b[<0;10;5m");
    // The poll that takes the click in holds it back: the program has not
    // yet looked at where the pointer went.
    for (int i = 0; i < 20 && !script.AllRead(); ++i) EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    ASSERT_TRUE(script.AllRead());
    // Until then polls still sleep: a loop that never looks does not spin.
    std::int64_t before = script.NowMs();
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_GT(script.NowMs(), before);
    EXPECT_EQ(Position(), std::make_pair(5, 10));
    before = script.NowMs();
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 1, 0}));
    EXPECT_EQ(script.NowMs(), before);  // reported without sleeping first
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
}

TEST_F(KeyboardTest, TwoClicksBetweenPollsCountTwoThenNone) {
    script.Send("\x1b[<0;3;3M\x1b[<0;3;3m\x1b[<0;3;3M\x1b[<0;3;3m\x1b[<2;3;3M");
    while (!script.AllRead()) PollOnce();
    Position();
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 2, 1}));
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
}

TEST_F(KeyboardTest, WithoutTheMouseFlagAClickStaysCounted) {
    script.Send("\x1b[<0;3;3M");
    while (!script.AllRead()) PollOnce(0);
    Position();
    EXPECT_EQ(PollOnce(0), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(PollOnce(0), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(PollOnce(1), (Poll {0, 0, 1, 0}));
}

TEST_F(KeyboardTest, AKeyAndAClickInTheSamePoll) {
    script.Send("\x1b[<0;3;3M");
    while (!script.AllRead()) PollOnce();
    Position();
    script.Send("z", 0);
    EXPECT_EQ(PollOnce(), (Poll {122, 44, 1, 0}));
}

TEST_F(KeyboardTest, TheClickedCellHoldsAgainstPlacementAndLaterMotion) {
    // Pressed at row 5 column 10, then moved on at once, in the same read.
    script.Send("\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<35;30;12M");
    while (!script.AllRead()) PollOnce();
    input.MouseSetPosition(1, 1);
    EXPECT_EQ(Position(), std::make_pair(5, 10));
    input.MouseSetPosition(1, 1);
    EXPECT_EQ(Position(), std::make_pair(5, 10));
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 1, 0}));
    EXPECT_EQ(Position(), std::make_pair(12, 30));
}

TEST_F(KeyboardTest, MotionMovesThePointerAndPlacementLastsUntilTheNextMotion) {
    script.Send("\x1b[<35;20;7M");
    while (!script.AllRead()) PollOnce();
    EXPECT_EQ(Position(), std::make_pair(7, 20));
    input.MouseSetPosition(4, 4);
    PollOnce();
    EXPECT_EQ(Position(), std::make_pair(4, 4));
    script.Send("\x1b[<35;6;6M");
    while (!script.AllRead()) PollOnce();
    EXPECT_EQ(Position(), std::make_pair(6, 6));
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
}

// A paste is text for a field that takes it; anywhere else it is dropped
// whole, its printable characters too, so that none runs as a command.
TEST_F(KeyboardTest, APasteIsTypedOnlyWhereAFieldTakesIt) {
    script.Send("\x1b[200~gs\rq\x1b[201~x", 0);
    EXPECT_EQ(PollForKey(), (Poll {120, 45, 0, 0}));  // only the x typed after it
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));

    input.TakePastes(true);
    script.Send("\x1b[200~a\r\nb\tc\x7f\x1b[Ad\x1b[201~\r", 0);
    std::vector<int> got;
    for (int ascii = 0, scan = 0; ascii != 13;) {
        input.WaitKey(ascii, scan);
        got.push_back(ascii);
    }
    EXPECT_EQ(got, (std::vector<int> {'a', 'b', 'c', 'd', 13}));  // controls and keys dropped, Enter typed after

    // What the field did not read of a paste goes when the field ends.
    script.Send("\x1b[200~rest\x1b[201~", 0);
    EXPECT_EQ(PollForKey(), (Poll {114, 19, 0, 0}));
    ASSERT_TRUE(script.AllRead());
    input.TakePastes(false);
    script.Send("k", 0);
    EXPECT_EQ(PollForKey(), (Poll {107, 37, 0, 0}));
}

// With a decoder that keeps characters: a character the code page lacks is
// a key only while a field takes text, and every key beyond ASCII tells its
// character.
TEST(KeyboardCharacters, ACharacterTheCodePageLacksIsTypedOnlyIntoAField) {
    ScriptedInput script;
    InputDecoder decoder;
    decoder.KeepCharacters(true);
    KeyboardMouse input {script, script, decoder, 0};
    int ascii = 0, scan = 0;
    script.Send("\xe6\x97\xa5x", 0);  // 日 outside a field: dropped
    input.WaitKey(ascii, scan);
    EXPECT_EQ(ascii, 'x');
    EXPECT_EQ(input.LastCharacter(), U'\0');
    input.TakePastes(true);
    script.Send("\xe6\x97\xa5\xc3\xa9\x1b[200~\xe2\x82\xac\x1b[201~", 0);
    std::vector<std::pair<int, char32_t>> got;
    for (int k = 0; k < 3; ++k) {
        input.WaitKey(ascii, scan);
        got.push_back({ascii, input.LastCharacter()});
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, char32_t>> {{0, U'日'}, {130, U'é'}, {0, U'€'}}));
    input.TakePastes(false);
}

TEST_F(KeyboardTest, ThePointerStaysWithinItsLimits) {
    int buttons = 0;
    input.MouseReset(buttons);
    EXPECT_EQ(Position(), std::make_pair(13, 41));
    // A terminal larger than the screen: its far cells are no cells of the
    // program's, and motion there changes nothing.
    script.Send("\x1b[<35;100;30M");
    while (!script.AllRead()) PollOnce();
    EXPECT_EQ(Position(), std::make_pair(13, 41));
    script.Send("\x1b[<35;30;12M");
    while (!script.AllRead()) PollOnce();
    EXPECT_EQ(Position(), std::make_pair(12, 30));
    input.MouseSetLimits(3, 5, 10, 20);
    EXPECT_EQ(Position(), std::make_pair(10, 20));
    input.MouseSetPosition(25, 80);
    EXPECT_EQ(Position(), std::make_pair(10, 20));
    input.MouseReset(buttons);
    input.MouseSetPosition(25, 80);
    EXPECT_EQ(Position(), std::make_pair(25, 80));
}

// The pointer of a terminal can leave what a menu offers; beside it, motion
// and presses move nothing, so what is highlighted is what the user last
// pointed at on the menu (or what the keys chose).
TEST_F(KeyboardTest, OnlyMotionOnTheOfferedCellsMovesThePointer) {
    struct Case {
        const char* report;
        std::pair<int, int> after;
    };
    const Case cases[] = {
        {"\x1b[<35;6;4M", {4, 6}},     // inside: followed
        {"\x1b[<35;1;1M", {4, 6}},     // above and left: nothing
        {"\x1b[<35;40;7M", {4, 6}},    // right of the limits, on a row within them
        {"\x1b[<35;10;24M", {4, 6}},   // below, on a column within them
        {"\x1b[<0;40;2M", {4, 6}},     // a press beside: no press, no move
        {"\x1b[<0;40;2m", {4, 6}},     // its release
        {"\x1b[<35;20;10M", {10, 20}}, // the last cell within
    };
    input.MouseSetLimits(3, 5, 10, 20);
    for (const Case& c : cases) {
        script.Send(c.report, 0);
        while (!script.AllRead()) PollOnce();
        EXPECT_EQ(Position(), c.after) << c.report + 1;
        EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0})) << c.report + 1;
    }
}

TEST_F(KeyboardTest, APressOutsideTheLimitsIsReportedApartForOnePoll) {
    input.MouseSetLimits(3, 5, 10, 20);
    script.Send("\x1b[<0;40;2M\x1b[<0;40;2m\x1b[<2;1;1M\x1b[<0;6;4M", 0);
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(input.PressesOutside(), 2);
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(input.PressesOutside(), 0);
    // The press inside is held for the program to see, as ever.
    EXPECT_EQ(Position(), std::make_pair(4, 6));
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 1, 0}));
    EXPECT_EQ(input.PressesOutside(), 0);
}

TEST_F(KeyboardTest, WheelNotchesComeWithThePollThatTookThem) {
    script.Send("\x1b[<65;3;3M\x1b[<65;3;3M\x1b[<64;3;3M\x1b[<65;3;3Mq", 0);
    // Reported whether or not the poll asks for the buttons.
    EXPECT_EQ(PollOnce(0), (Poll {113, 16, 0, 0}));
    EXPECT_EQ(input.WheelNotches(), 2);
    EXPECT_EQ(Position(), std::make_pair(13, 41));  // the wheel does not move the pointer
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(input.WheelNotches(), 0);
}

TEST_F(KeyboardTest, DiscardedClicksAreNeverReported) {
    input.MouseSetLimits(3, 5, 10, 20);
    // Clicks, a press outside and a notch while a key is waited for.
    script.Send("\x1b[<0;6;4M\x1b[<0;6;4m\x1b[<2;7;4M\x1b[<0;40;2M\x1b[<65;3;3Mk", 0);
    int ascii = 0, scan = 0;
    input.WaitKey(ascii, scan);
    EXPECT_EQ(ascii, 'k');
    input.DiscardClicks();
    EXPECT_EQ(Position(), std::make_pair(4, 7));  // the last press within the limits
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(input.PressesOutside(), 0);
    EXPECT_EQ(input.WheelNotches(), 0);
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    // The placement of a program is obeyed again: no click holds the pointer.
    input.MouseSetPosition(5, 5);
    EXPECT_EQ(Position(), std::make_pair(5, 5));
}

TEST_F(KeyboardTest, ResetClearsCountsAndHidesThePointer) {
    script.Send("\x1b[<0;3;3M");
    while (!script.AllRead()) PollOnce(0);
    int buttons = 0;
    input.MouseReset(buttons);
    Position();
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(input.PointerShowLevel(), -1);
    input.MouseShow();
    EXPECT_EQ(input.PointerShowLevel(), 0);
    input.MouseShow();
    EXPECT_EQ(input.PointerShowLevel(), 0);
    input.MouseHide();
    input.MouseHide();
    input.MouseShow();
    EXPECT_EQ(input.PointerShowLevel(), -1);
}

TEST_F(KeyboardTest, WithoutAMouseClicksAreIgnored) {
    KeyboardMouse noMouse(script, script, InputDecoder {}, 0);
    script.Send("\x1b[<0;3;3Mk", 0);
    Poll p;
    noMouse.PollInput(1, p.ascii, p.scan, p.left, p.right);
    EXPECT_EQ(p, (Poll {107, 37, 0, 0}));
    int row = 0, col = 0;
    noMouse.MouseGetPosition(row, col);
    noMouse.PollInput(1, p.ascii, p.scan, p.left, p.right);
    EXPECT_EQ(p, (Poll {0, 0, 0, 0}));
}

TEST_F(KeyboardTest, WaitKeyWaitsForTheNextKey) {
    script.Send(typed::kPgUp, 3000);
    int ascii = -1, scan = -1;
    input.WaitKey(ascii, scan);
    EXPECT_EQ(ascii, 0);
    EXPECT_EQ(scan, 73);
    EXPECT_GE(script.NowMs(), 3000);
}

// The status the read ended the program with, -1 if it did not.
template <typename Read>
int EndStatus(Read read) {
    try {
        read();
    } catch (const SessionEnded& e) {
        return e.Status();
    }
    return -1;
}

TEST_F(KeyboardTest, AHungUpTerminalEndsEveryRead) {
    script.Send("\x1b");
    script.Send("qw");
    script.HangUp();
    int ascii = -1, scan = -1;
    input.WaitKey(ascii, scan);
    EXPECT_EQ(ascii, 27);
    EXPECT_EQ(EndStatus([&] { input.WaitKey(ascii, scan); }), -1);
    EXPECT_EQ(ascii, 'q');
    // What came before the hang-up is still read, by a poll too.
    EXPECT_EQ(PollOnce(), (Poll {119, 17, 0, 0}));
    EXPECT_EQ(EndStatus([&] { PollOnce(); }), SessionEnded::kHangUp);
    EXPECT_EQ(EndStatus([&] { PollOnce(0); }), SessionEnded::kHangUp);
    EXPECT_EQ(EndStatus([&] { input.WaitKey(ascii, scan); }), SessionEnded::kHangUp);
}

TEST_F(KeyboardTest, AHangUpInTheMiddleOfASequenceStillEnds) {
    script.Send("\x1b[1;");
    script.HangUp();
    EXPECT_EQ(EndStatus([&] {
                  for (int i = 0; i < 100; ++i) PollOnce();
              }),
              SessionEnded::kHangUp);
}

TEST_F(KeyboardTest, WhileTheScreenCannotBeSeenKeysWaitAndTheMouseIsIgnored) {
    script.Hide(true);
    script.Send("g");
    script.Send("\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<65;3;3M");
    script.Send("\x1b[A");
    for (int i = 0; i < 100; ++i) EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    ASSERT_TRUE(script.AllRead());
    script.Hide(false);
    EXPECT_EQ(PollOnce(), (Poll {103, 34, 0, 0}));
    EXPECT_EQ(PollOnce(), (Poll {0, 72, 0, 0}));
    EXPECT_EQ(Position(), std::make_pair(13, 41));
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    EXPECT_EQ(input.WheelNotches(), 0);

    // A key waited for comes once the screen can be seen again.
    int waits = 0;
    script.OnWait([&] {
        if (++waits == 50) script.Hide(false);
    });
    script.Hide(true);
    script.Send("x");
    int ascii = 0, scan = 0;
    input.WaitKey(ascii, scan);
    EXPECT_EQ(ascii, 'x');
    EXPECT_GE(waits, 50);
}

// The flush before a poll's sleep is where a terminal too small is found:
// what arrives in that sleep waits too.
TEST_F(KeyboardTest, AKeyArrivingAsTheScreenGoesOutOfSightWaits) {
    script.OnWait([&] { script.Hide(true); });
    script.Send("g", 5);
    EXPECT_EQ(PollOnce(), (Poll {0, 0, 0, 0}));
    ASSERT_TRUE(script.AllRead());
    script.OnWait([] {});
    script.Hide(false);
    EXPECT_EQ(PollOnce(), (Poll {103, 34, 0, 0}));

    int waits = 0;
    script.OnWait([&] { script.Hide(++waits == 1); });
    script.Send("x", 5);
    int ascii = 0, scan = 0;
    input.WaitKey(ascii, scan);
    EXPECT_EQ(ascii, 'x');
    EXPECT_GE(waits, 2);  // delivered only once the screen could be seen
}

TEST_F(KeyboardTest, CtrlCWhileTheScreenCannotBeSeenEndsTheProgram) {
    script.Send("\x03");
    EXPECT_EQ(PollForKey(), (Poll {3, 46, 0, 0}));  // on a screen that can be seen, a key
    script.Hide(true);
    script.Send("g\x03");
    EXPECT_EQ(EndStatus([&] {
                  for (int i = 0; i < 100; ++i) PollOnce();
              }),
              SessionEnded::kInterrupt);
    script.Send("\x03");
    int ascii = 0, scan = 0;
    EXPECT_EQ(EndStatus([&] { input.WaitKey(ascii, scan); }), SessionEnded::kInterrupt);
}

TEST_F(KeyboardTest, TheDisplayIsToldBeforeEachSleep) {
    int calls = 0;
    script.OnWait([&] { ++calls; });
    PollOnce();
    PollOnce();
    EXPECT_EQ(calls, 2);
    script.Send("q", 0);
    PollOnce();
    EXPECT_EQ(calls, 2);
}

// The real source: a pipe stands in for the terminal.
TEST(FdInputSource, ReadsWhatArrivedAndSeesTheEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FdInputSource source(fds[0]);
    EXPECT_FALSE(source.WaitForInput(0));
    ASSERT_EQ(write(fds[1], "\x1b[Bx", 4), 4);
    EXPECT_TRUE(source.WaitForInput(0));
    EXPECT_EQ(source.ReadAvailable(), "\x1b[Bx");
    EXPECT_FALSE(source.Closed());
    close(fds[1]);
    source.WaitForInput(0);
    source.ReadAvailable();
    EXPECT_TRUE(source.Closed());
    close(fds[0]);
}

TEST(FdInputSource, ALongBurstIsReadWhole) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string burst(10000, 'a');
    ASSERT_EQ(write(fds[1], burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    FdInputSource source(fds[0]);
    ASSERT_TRUE(source.WaitForInput(0));
    EXPECT_EQ(source.ReadAvailable().size(), burst.size());
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace portivo
