#pragma once
// The keyboard and mouse of the PC, built from terminal input: a poll that
// never blocks, the keyboard flag byte, press counts and a virtual pointer in
// text cells.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>

#include "terminal/input_decoder.h"

namespace portivo {

// Where the terminal's bytes come from.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Waits at most timeoutMs (0: does not wait; below 0: no timeout) until
    // bytes can be read. False also when a signal or a wake-up cut the wait
    // short.
    virtual bool WaitForInput(int timeoutMs) = 0;
    // The bytes that have arrived, without waiting; empty when none.
    virtual std::string ReadAvailable() = 0;
    // Nothing will ever arrive again (the terminal has gone).
    virtual bool Closed() const = 0;
    // Called each time a poll is about to sleep: the session brings the
    // screen up to date there.
    virtual void BeforeWait() {}
    // The user cannot see the screen (the terminal is too small for it).
    virtual bool ScreenHidden() const { return false; }
};

// A monotonic clock in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t NowMs() const = 0;
    virtual void SleepMs(int ms) = 0;
};

// A terminal file descriptor (in raw mode: its owner sets the modes).
class FdInputSource : public InputSource {
public:
    explicit FdInputSource(int fd) : fd_(fd) {}
    bool WaitForInput(int timeoutMs) override;
    std::string ReadAvailable() override;
    bool Closed() const override { return closed_; }
    // A descriptor that becomes readable when the program must look again
    // (a resize, a continue after a stop); its bytes are drained here.
    void SetWakeFd(int fd) { wakeFd_ = fd; }

private:
    int fd_;
    int wakeFd_ = -1;
    bool closed_ = false;
};

class SystemClock : public Clock {
public:
    std::int64_t NowMs() const override;
    void SleepMs(int ms) override;
};

// The terminal ended the program: it hung up (its input ended, or gave
// EIO), or the user pressed Ctrl+C while the screen could not be seen.
class SessionEnded : public std::exception {
public:
    static constexpr int kHangUp = 129;     // as SIGHUP would
    static constexpr int kInterrupt = 130;  // as SIGINT would
    explicit SessionEnded(int status) : status_(status) {}
    int Status() const { return status_; }
    const char* what() const noexcept override {
        return status_ == kHangUp ? "the terminal hung up" : "interrupted";
    }

private:
    int status_;
};

// Bits of the keyboard flag byte.
inline constexpr std::uint8_t kFlagScrollLock = 0x10;
inline constexpr std::uint8_t kFlagNumLock = 0x20;
inline constexpr std::uint8_t kFlagCapsLock = 0x40;
inline constexpr std::uint8_t kFlagInsert = 0x80;

class KeyboardMouse {
public:
    // A poll that finds nothing waits on the terminal with no timeout: it
    // comes back for input, a signal or a wake-up of the source, and when a
    // timer falls due (the Esc timeout, or kHeldSleepMs while a click waits
    // for the program to read the pointer).
    static constexpr int kNoTimeout = -1;
    static constexpr int kHeldSleepMs = 10;
    // The idleSleepMs that lets a poll wait (0 makes it never wait).
    static constexpr int kIdleSleepMs = 10;

    // mouseButtons: 3 where the terminal reports the mouse, else 0.
    // idleSleepMs 0 makes the poll never wait.
    KeyboardMouse(InputSource& source, Clock& clock, InputDecoder decoder, int mouseButtons,
                  int idleSleepMs = kIdleSleepMs);

    // While the screen cannot be seen, polls report nothing and keys wait
    // for it, the mouse is ignored and Ctrl+C ends the program. Both reads
    // throw SessionEnded once the terminal has hung up.
    void PollInput(int mouseFlag, int& ascii, int& scan, int& leftPresses, int& rightPresses);
    void GetLockKeys(int& insertOn, int& capsOn, int& numOn, int& scrollOn) const;
    void MouseReset(int& buttons);
    void MouseShow();
    void MouseHide();
    void MouseGetPosition(int& row, int& col);
    void MouseSetPosition(int row, int col);
    void MouseSetLimits(int top, int left, int bottom, int right);

    // Waits for one key.
    void WaitKey(int& ascii, int& scan);
    // The character beyond ASCII that the key WaitKey gave last stands for
    // (its code point), or 0. Characters that code page 437 lacks come as
    // keys (0, 0) only while a text field takes pastes (TakePastes).
    char32_t LastCharacter() const { return lastCharacter_; }

    // What the last poll took besides keys and presses: presses that landed
    // outside the pointer's limits (they choose nothing, though a menu may
    // close on them), and wheel notches (below 0 up, above 0 down).
    int PressesOutside() const { return polledOutside_; }
    int WheelNotches() const { return polledWheel_; }
    // Forgets the presses and wheel notches that came so far. A place that
    // reads keys but not the mouse calls it when it starts and ends, so that
    // a click there is not acted on by the next menu.
    void DiscardClicks();

    // A bracketed paste is typed as its printable characters while a text
    // field takes it (taken true); otherwise it is dropped whole. Ending
    // that drops what the field did not read of it.
    void TakePastes(bool taken);

    // Ctrl+Z calls suspend instead of being a key.
    void OnSuspendKey(std::function<void()> suspend) { suspend_ = std::move(suspend); }

    // The shared keyboard flag byte (the line editor flips Insert in it).
    std::uint8_t& KeyboardFlags() { return flags_; }
    // 0 when the pointer would be shown, below 0 while hidden.
    int PointerShowLevel() const { return showLevel_; }

private:
    struct Cell {
        int row;
        int col;
        bool operator==(const Cell&) const = default;
    };

    // Decodes what has arrived (read false: only what was held back and has
    // fallen due); true when that gave keys or mouse reports.
    bool Pump(bool read = true);
    void Take(const InputEvent& event);
    void TakeMouse(const MouseReport& report);
    // Sleeps on the terminal at most wait ms, less when held bytes fall due;
    // true when input may have arrived.
    bool Sleep(int wait);
    void SleepAndPump(int wait);
    // How long an idle poll waits.
    int IdleWait() const;
    // Pump with the screen out of sight or not.
    void PumpUnseen(bool unseen, bool read);
    // One wait while the screen cannot be seen.
    void WaitUnseen(int wait);
    // Nothing can come any more.
    bool HungUp() const { return source_.Closed() && !decoder_.Holding(); }
    bool KeyWaiting() const { return !keys_.empty(); }
    bool PressesReady() const { return held_ && heldSeen_; }
    Cell Clamp(Cell cell) const;

    InputSource& source_;
    Clock& clock_;
    InputDecoder decoder_;
    int buttons_;
    int idleSleepMs_;

    struct Queued {
        KeyCode key;
        bool pasted;
        char32_t character = 0;
    };
    char32_t lastCharacter_ = 0;
    std::deque<Queued> keys_;
    bool pasteTaken_ = false;
    std::function<void()> suspend_;
    std::uint8_t flags_ = 0;
    bool unseen_ = false;  // input is taken while the screen cannot be seen

    // The virtual pointer; a click holds it on the clicked cell until the
    // program has read it there, so what is clicked is what is chosen.
    Cell pointer_ {13, 41};
    Cell limitLow_ {1, 1};
    Cell limitHigh_ {25, 80};
    int showLevel_ = -1;
    int leftPresses_ = 0;
    int rightPresses_ = 0;
    bool held_ = false;
    bool heldSeen_ = false;
    bool movedWhileHeld_ = false;
    Cell movedTo_ {1, 1};
    int outsidePresses_ = 0;
    int wheel_ = 0;
    int polledOutside_ = 0;
    int polledWheel_ = 0;
};

}  // namespace portivo
