#include "terminal/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

namespace portivo {

namespace {

constexpr int kTopRow = 1;
constexpr int kBottomRow = 25;
constexpr int kLeftCol = 1;
constexpr int kRightCol = 80;

}  // namespace

bool FdInputSource::WaitForInput(int timeoutMs) {
    if (closed_) return false;
    // A look without a wait leaves a wake-up for the wait that follows it.
    const bool watchWake = wakeFd_ >= 0 && timeoutMs != 0;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = poll(p, watchWake ? 2 : 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (r <= 0) return false;  // nothing, or a signal: the caller polls again
    if (watchWake && (p[1].revents & POLLIN)) {
        char drain[64];
        while (read(wakeFd_, drain, sizeof drain) > 0) {
        }
    }
    if (p[0].revents & POLLIN) return true;
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) closed_ = true;
    return false;
}

std::string FdInputSource::ReadAvailable() {
    std::string bytes;
    char buffer[4096];
    while (!closed_) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < sizeof buffer || !WaitForInput(0)) break;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            // Only called once poll has said there is input: end of file, or
            // EIO from a terminal that has hung up.
            closed_ = true;
        } else {
            break;
        }
    }
    return bytes;
}

std::int64_t SystemClock::NowMs() const {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void SystemClock::SleepMs(int ms) {
    timespec t {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

KeyboardMouse::KeyboardMouse(InputSource& source, Clock& clock, InputDecoder decoder, int mouseButtons,
                             int idleSleepMs)
    : source_(source), clock_(clock), decoder_(std::move(decoder)), buttons_(mouseButtons),
      idleSleepMs_(idleSleepMs) {}

bool KeyboardMouse::Pump(bool read) {
    std::vector<InputEvent> events;
    if (read && !source_.Closed() && source_.WaitForInput(0)) {
        std::string bytes = source_.ReadAvailable();
        decoder_.Feed(bytes, clock_.NowMs(), events);
    }
    decoder_.Expire(clock_.NowMs(), events);
    for (const InputEvent& e : events) Take(e);
    return !events.empty();
}

void KeyboardMouse::Take(const InputEvent& event) {
    if (event.kind == InputEvent::Kind::Mouse) {
        TakeMouse(event.mouse);
        return;
    }
    if (event.pasted) {
        // Pasted text goes into a field as text: its line ends and other
        // controls are dropped, and where nothing takes text, all of it.
        if (pasteTaken_ && ((event.key.ascii >= 0x20 && event.key.ascii != 0x7F) || event.character != 0))
            keys_.push_back({event.key, true, event.character});
        return;
    }
    // A character the code page lacks is text, for a field that takes it.
    if (event.key == KeyCode {} && event.character != 0) {
        if (pasteTaken_) keys_.push_back({event.key, false, event.character});
        return;
    }
    if (unseen_ && event.key == kKeyCtrlC) throw SessionEnded(SessionEnded::kInterrupt);
    // The raw terminal passes Ctrl+Z on as a byte: it suspends, as the
    // terminal would have, or does nothing where that cannot be.
    if (event.key == kKeyCtrlZ && suspend_) {
        suspend_();
        return;
    }
    if (event.key == kKeyScrollLock) {
        flags_ ^= kFlagScrollLock;
        return;
    }
    if (event.key == kKeyIns) flags_ ^= kFlagInsert;
    keys_.push_back({event.key, false, event.character});
}

void KeyboardMouse::TakeMouse(const MouseReport& report) {
    // What the user points at on a screen they cannot see means nothing.
    if (buttons_ == 0 || unseen_) return;
    Cell at {report.row, report.col};
    switch (report.action) {
        case MouseAction::WheelUp:
            --wheel_;
            return;
        case MouseAction::WheelDown:
            ++wheel_;
            return;
        case MouseAction::Press:
            if (report.button == MouseButton::Left || report.button == MouseButton::Right) {
                if (Clamp(at) == at) {
                    (report.button == MouseButton::Left ? leftPresses_ : rightPresses_) += 1;
                    pointer_ = at;
                    held_ = true;
                    heldSeen_ = false;
                    movedWhileHeld_ = false;
                    return;
                }
                // Beside what the program offers it chooses nothing; the
                // pointer follows it as it follows motion.
                ++outsidePresses_;
            }
            [[fallthrough]];
        case MouseAction::Release:
        case MouseAction::Move:
            // Only the cells the program offers move the pointer: a terminal's
            // pointer can leave them, and beside them it points at nothing.
            if (Clamp(at) != at) return;
            if (held_) {
                movedWhileHeld_ = true;
                movedTo_ = at;
            } else {
                pointer_ = at;
            }
            return;
    }
}

bool KeyboardMouse::Sleep(int wait) {
    if (decoder_.Holding()) {
        const auto due = static_cast<int>(std::clamp<std::int64_t>(decoder_.Deadline() - clock_.NowMs(), 0,
                                                                   decoder_.EscTimeout()));
        wait = wait < 0 ? due : std::min(wait, due);
    }
    if (wait == 0) return true;
    source_.BeforeWait();
    if (source_.Closed()) {
        clock_.SleepMs(wait < 0 ? kHeldSleepMs : wait);
        return false;
    }
    return source_.WaitForInput(wait);
}

int KeyboardMouse::IdleWait() const {
    if (idleSleepMs_ == 0) return 0;
    // A click waits for the program to read the pointer where it was
    // clicked: the poll must come back for that.
    if (held_ && !heldSeen_) return kHeldSleepMs;
    return kNoTimeout;
}

void KeyboardMouse::PumpUnseen(bool unseen, bool read) {
    unseen_ = unseen;
    try {
        Pump(read);
    } catch (...) {
        unseen_ = false;
        throw;
    }
    unseen_ = false;
}

void KeyboardMouse::WaitUnseen(int wait) {
    PumpUnseen(true, true);
    SleepAndPump(wait);
    if (HungUp()) throw SessionEnded(SessionEnded::kHangUp);
}

void KeyboardMouse::SleepAndPump(int wait) {
    const bool input = Sleep(wait);
    // The flush before the sleep is where a terminal too small is found:
    // what arrived meanwhile is out of sight already. After a quiet sleep
    // only held bytes can have fallen due.
    PumpUnseen(source_.ScreenHidden(), input);
}

void KeyboardMouse::PollInput(int mouseFlag, int& ascii, int& scan, int& leftPresses, int& rightPresses) {
    bool mouse = mouseFlag != 0 && buttons_ > 0;
    polledOutside_ = polledWheel_ = 0;
    if (source_.ScreenHidden()) {
        ascii = scan = leftPresses = rightPresses = 0;
        WaitUnseen(idleSleepMs_ == 0 ? 0 : kNoTimeout);
        return;
    }
    bool arrived = Pump();
    if (!arrived && !KeyWaiting() && !(mouse && PressesReady())) {
        SleepAndPump(IdleWait());
    }
    ascii = 0;
    scan = 0;
    leftPresses = 0;
    rightPresses = 0;
    if (source_.ScreenHidden()) return;  // gone out of sight in the sleep: the keys wait
    if (KeyWaiting()) {
        ascii = keys_.front().key.ascii;
        scan = keys_.front().key.scan;
        keys_.pop_front();
    }
    if (mouse && PressesReady()) {
        leftPresses = leftPresses_;
        rightPresses = rightPresses_;
        leftPresses_ = 0;
        rightPresses_ = 0;
        held_ = false;
        if (movedWhileHeld_) pointer_ = Clamp(movedTo_);
        movedWhileHeld_ = false;
    }
    if (mouse) std::swap(polledOutside_, outsidePresses_);
    std::swap(polledWheel_, wheel_);
    const bool nothing = ascii == 0 && scan == 0 && leftPresses == 0 && rightPresses == 0 && polledOutside_ == 0 &&
                         polledWheel_ == 0;
    if (nothing && !KeyWaiting() && HungUp()) throw SessionEnded(SessionEnded::kHangUp);
}

void KeyboardMouse::TakePastes(bool taken) {
    pasteTaken_ = taken;
    if (taken) return;
    // What a field did not read of a paste must not reach the next menu.
    keys_.erase(std::remove_if(keys_.begin(), keys_.end(), [](const Queued& q) { return q.pasted; }), keys_.end());
}

void KeyboardMouse::DiscardClicks() {
    leftPresses_ = rightPresses_ = outsidePresses_ = wheel_ = 0;
    polledOutside_ = polledWheel_ = 0;
    if (held_ && movedWhileHeld_) pointer_ = Clamp(movedTo_);
    held_ = heldSeen_ = movedWhileHeld_ = false;
}

void KeyboardMouse::WaitKey(int& ascii, int& scan) {
    const int wait = kNoTimeout;  // a blocking read always waits
    for (bool first = true;; first = false) {
        if (source_.ScreenHidden()) {
            WaitUnseen(wait);
            continue;
        }
        if (first) Pump();
        if (KeyWaiting()) break;
        if (HungUp()) throw SessionEnded(SessionEnded::kHangUp);
        SleepAndPump(wait);
    }
    ascii = keys_.front().key.ascii;
    scan = keys_.front().key.scan;
    lastCharacter_ = keys_.front().character;
    keys_.pop_front();
}

void KeyboardMouse::GetLockKeys(int& insertOn, int& capsOn, int& numOn, int& scrollOn) const {
    insertOn = (flags_ & kFlagInsert) ? -1 : 0;
    capsOn = (flags_ & kFlagCapsLock) ? -1 : 0;
    numOn = (flags_ & kFlagNumLock) ? -1 : 0;
    scrollOn = (flags_ & kFlagScrollLock) ? -1 : 0;
}

void KeyboardMouse::MouseReset(int& buttons) {
    buttons = buttons_;
    limitLow_ = {kTopRow, kLeftCol};
    limitHigh_ = {kBottomRow, kRightCol};
    pointer_ = {13, 41};  // the centre of the screen, as the driver puts it
    showLevel_ = -1;
    leftPresses_ = 0;
    rightPresses_ = 0;
    held_ = false;
    heldSeen_ = false;
    movedWhileHeld_ = false;
}

void KeyboardMouse::MouseShow() {
    if (showLevel_ < 0) ++showLevel_;
}

void KeyboardMouse::MouseHide() { --showLevel_; }

void KeyboardMouse::MouseGetPosition(int& row, int& col) {
    row = pointer_.row;
    col = pointer_.col;
    if (held_) heldSeen_ = true;
}

void KeyboardMouse::MouseSetPosition(int row, int col) {
    if (held_) return;  // the click keeps the pointer where it was clicked
    pointer_ = Clamp({row, col});
}

void KeyboardMouse::MouseSetLimits(int top, int left, int bottom, int right) {
    limitLow_ = {std::min(top, bottom), std::min(left, right)};
    limitHigh_ = {std::max(top, bottom), std::max(left, right)};
    pointer_ = Clamp(pointer_);
}

KeyboardMouse::Cell KeyboardMouse::Clamp(Cell cell) const {
    return {std::clamp(cell.row, limitLow_.row, limitHigh_.row), std::clamp(cell.col, limitLow_.col, limitHigh_.col)};
}

}  // namespace portivo
