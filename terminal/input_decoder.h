#pragma once
// Terminal input to PC key codes and mouse reports. The decoder is pure: what
// it gives depends only on the bytes and the times at which they arrived.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/pc_keys.h"

namespace portivo {

// Modifier bits in xterm's encoding (its parameter value minus 1).
inline constexpr int kModShift = 1;
inline constexpr int kModAlt = 2;
inline constexpr int kModCtrl = 4;

// The keys that terminals send as sequences.
enum class NamedKey {
    Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Center,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    ShiftTab, Backspace, KeypadEnter,
};

// The PC pair of a named key held with the modifiers (kMod* bits).
KeyCode PcNamedKey(NamedKey key, int mods);
// The PC pair of one ASCII byte as a terminal sends it, control bytes
// included (0x7F is Backspace). Esc is 27 with scan 1.
KeyCode PcByteKey(std::uint8_t byte);
// The PC pair of Alt held with the key that sends this ASCII byte.
KeyCode PcAltKey(std::uint8_t byte);
// The code page 437 character 128-255 for a Unicode code point, -1 if none.
int Cp437FromUnicode(char32_t codePoint);

enum class MouseAction { Press, Release, Move, WheelUp, WheelDown };
enum class MouseButton { Left, Middle, Right, None };

struct MouseReport {
    MouseAction action = MouseAction::Move;
    MouseButton button = MouseButton::None;
    int row = 1;  // the cell as the terminal reports it, from 1
    int col = 1;
    bool operator==(const MouseReport&) const = default;
};

struct InputEvent {
    enum class Kind { Key, Mouse };
    Kind kind = Kind::Key;
    KeyCode key;
    MouseReport mouse;
    // Between the terminal's marks of a bracketed paste: text, never a
    // command.
    bool pasted = false;
    // A character beyond ASCII as typed (with KeepCharacters): its code
    // point; key.ascii holds its byte of code page 437, or 0 where the code
    // page lacks it.
    char32_t character = 0;
    bool operator==(const InputEvent&) const = default;
};

class InputDecoder {
public:
    // Esc alone is told from the start of a sequence by this gap, unless
    // ESCDELAY names another: an arrow key over a slow ssh link comes in
    // pieces tens of milliseconds apart.
    static constexpr std::int64_t kEscTimeoutMs = 100;
    // ESCDELAY's milliseconds as ncurses programs read them; the default
    // when unset, empty or not a number.
    static std::int64_t EscTimeoutFrom(const char* escDelay);

    void SetEscTimeout(std::int64_t ms) { escTimeoutMs_ = ms; }
    // Characters beyond ASCII come with their code points, and those that
    // code page 437 lacks as keys of their own, for text fields; otherwise
    // such characters are dropped.
    void KeepCharacters(bool keep) { keepCharacters_ = keep; }
    std::int64_t EscTimeout() const { return escTimeoutMs_; }

    // A sequence of this terminal (from its terminfo entry); it takes
    // precedence over the built-in xterm and Linux console forms.
    void AddSequence(std::string bytes, NamedKey key, int mods = 0);

    // Bytes that arrived together at nowMs. Whatever was held back as the
    // start of a sequence and has waited the timeout is decided first.
    void Feed(std::string_view bytes, std::int64_t nowMs, std::vector<InputEvent>& out);
    // Decides what is held back once the timeout has passed since its last byte.
    void Expire(std::int64_t nowMs, std::vector<InputEvent>& out);

    // Inside a bracketed paste.
    bool Pasting() const { return inPaste_; }
    // Bytes held back that may still become a longer sequence.
    bool Holding() const { return !pending_.empty(); }
    // When the held bytes will be decided.
    std::int64_t Deadline() const { return lastByteMs_ + escTimeoutMs_; }

private:
    struct Sequence {
        std::string bytes;
        NamedKey key;
        int mods;
    };
    enum class Step { Done, NeedMore };

    // What is left of a sequence that ran on too long: dropped as it comes,
    // up to its final byte. A CSI one is in its parameters or, once an
    // intermediate byte has come, in its intermediates.
    enum class Overflow { None, Csi, CsiIntermediates, Ss3 };

    void Decode(bool timedOut, std::vector<InputEvent>& out);
    // Drops the rest of an overflowing sequence; false while its end has not come.
    bool SkipOverflow(std::size_t& at);
    Step DecodeOne(std::string_view s, bool timedOut, std::size_t& used, std::vector<InputEvent>& out);
    Step DecodeExtra(std::string_view s, bool timedOut, std::size_t& used, std::vector<InputEvent>& out) const;
    Step DecodeEscape(std::string_view s, bool timedOut, int extraMods, std::size_t& used,
                      std::vector<InputEvent>& out);
    Step DecodeUtf8(std::string_view s, bool timedOut, std::size_t& used, std::vector<InputEvent>& out) const;

    std::vector<Sequence> extra_;
    std::string pending_;
    std::int64_t lastByteMs_ = 0;
    std::int64_t escTimeoutMs_ = kEscTimeoutMs;
    Overflow overflow_ = Overflow::None;
    bool inPaste_ = false;
    bool keepCharacters_ = false;
};

}  // namespace portivo
