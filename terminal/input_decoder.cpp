#include "terminal/input_decoder.h"

#include "screen/cp437.h"

#include <algorithm>
#include <array>

namespace portivo {

namespace {

constexpr char kEsc = '\x1b';
// A sequence that runs on this long is garbage, not a key.
constexpr std::size_t kMaxSequence = 64;

// US layout scan codes of the printable ASCII characters 32-126.
constexpr std::array<std::uint8_t, 95> kPrintableScan = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10,                          // 0-9
    39, 39, 51, 13, 52, 53, 3,                                       // :;<=>?@
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // N-Z
    26, 43, 27, 7,  12, 41,                                          // [\]^_`
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // n-z
    26, 43, 27, 41,                                                  // {|}~
};

// The scan code of the key that types the printable character c.
constexpr std::uint8_t ScanOf(char c) { return kPrintableScan[static_cast<std::size_t>(c - 0x20)]; }

struct NamedCodes {
    std::uint8_t plain, shift, ctrl, alt;
};

// Scan codes of the named keys: alone, with Shift, Ctrl, Alt.
NamedCodes CodesOf(NamedKey key) {
    switch (key) {
        case NamedKey::Up: return {kScanUp, kScanUp, kScanCtrlUp, kScanAltUp};
        case NamedKey::Down: return {kScanDown, kScanDown, kScanCtrlDown, kScanAltDown};
        case NamedKey::Left: return {kScanLeft, kScanLeft, kScanCtrlLeft, kScanAltLeft};
        case NamedKey::Right: return {kScanRight, kScanRight, kScanCtrlRight, kScanAltRight};
        case NamedKey::Home: return {kScanHome, kScanHome, kScanCtrlHome, kScanAltHome};
        case NamedKey::End: return {kScanEnd, kScanEnd, kScanCtrlEnd, kScanAltEnd};
        case NamedKey::PgUp: return {kScanPgUp, kScanPgUp, kScanCtrlPgUp, kScanAltPgUp};
        case NamedKey::PgDn: return {kScanPgDn, kScanPgDn, kScanCtrlPgDn, kScanAltPgDn};
        case NamedKey::Ins: return {kScanIns, kScanIns, kScanCtrlIns, kScanAltIns};
        case NamedKey::Del: return {kScanDel, kScanDel, kScanCtrlDel, kScanAltDel};
        case NamedKey::Center: return {kScanCenter, kScanCenter, kScanCtrlCenter, kScanCenter};
        case NamedKey::F11: return {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11};
        case NamedKey::F12: return {kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12};
        case NamedKey::ShiftTab: return {kScanTab, kScanTab, kScanTab, kScanTab};
        default: break;
    }
    auto f = static_cast<std::uint8_t>(static_cast<int>(key) - static_cast<int>(NamedKey::F1));
    return {static_cast<std::uint8_t>(kScanF1 + f), static_cast<std::uint8_t>(kScanShiftF1 + f),
            static_cast<std::uint8_t>(kScanCtrlF1 + f), static_cast<std::uint8_t>(kScanAltF1 + f)};
}

InputEvent KeyEvent(KeyCode key) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = key;
    return e;
}

InputEvent MouseEvent(MouseAction action, MouseButton button, int row, int col) {
    InputEvent e;
    e.kind = InputEvent::Kind::Mouse;
    e.mouse = {action, button, row, col};
    return e;
}

MouseButton ButtonOf(int code) {
    switch (code & 3) {
        case 0: return MouseButton::Left;
        case 1: return MouseButton::Middle;
        case 2: return MouseButton::Right;
        default: return MouseButton::None;
    }
}

// One mouse report from xterm's button byte (without its offset of 32).
void AddMouse(int code, int col, int row, bool release, std::vector<InputEvent>& out) {
    if (code & 128) return;  // buttons beyond the wheel: nothing the PC knew
    if (code & 64) {
        // 64 and 65 turn the wheel, one report a notch; 66 and 67 tilt it,
        // which the PC never knew.
        if (!release && (code & 3) < 2)
            out.push_back(MouseEvent((code & 1) ? MouseAction::WheelDown : MouseAction::WheelUp, MouseButton::None,
                                     row, col));
    } else if (code & 32) {
        out.push_back(MouseEvent(MouseAction::Move, ButtonOf(code), row, col));
    } else if (release || (code & 3) == 3) {
        out.push_back(MouseEvent(MouseAction::Release, ButtonOf(code), row, col));
    } else {
        out.push_back(MouseEvent(MouseAction::Press, ButtonOf(code), row, col));
    }
}

// Numeric parameters separated by ";"; an empty one is 0.
std::vector<int> Numbers(std::string_view text) {
    std::vector<int> numbers(1, 0);
    for (char c : text) {
        if (c == ';' || c == ':') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            int& n = numbers.back();
            if (n < 100000) n = n * 10 + (c - '0');
        }
    }
    return numbers;
}

int ModsOf(const std::vector<int>& numbers) {
    return numbers.size() >= 2 && numbers[1] >= 2 ? (numbers[1] - 1) & (kModShift | kModAlt | kModCtrl) : 0;
}

bool KeyOfTilde(int number, NamedKey& key, int& mods) {
    switch (number) {
        case 1: case 7: key = NamedKey::Home; return true;
        case 2: key = NamedKey::Ins; return true;
        case 3: key = NamedKey::Del; return true;
        case 4: case 8: key = NamedKey::End; return true;
        case 5: key = NamedKey::PgUp; return true;
        case 6: key = NamedKey::PgDn; return true;
        case 11: case 12: case 13: case 14: case 15:
            key = static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + number - 11);
            return true;
        case 17: case 18: case 19: case 20: case 21:
            key = static_cast<NamedKey>(static_cast<int>(NamedKey::F6) + number - 17);
            return true;
        case 23: key = NamedKey::F11; return true;
        case 24: key = NamedKey::F12; return true;
        default: break;
    }
    // The Linux console's Shift+F3 to Shift+F10 (its Shift+F1 and F2 send F11 and F12).
    static constexpr std::array<int, 8> kLinuxShifted = {25, 26, 28, 29, 31, 32, 33, 34};
    auto at = std::find(kLinuxShifted.begin(), kLinuxShifted.end(), number);
    if (at == kLinuxShifted.end()) return false;
    key = static_cast<NamedKey>(static_cast<int>(NamedKey::F3) + (at - kLinuxShifted.begin()));
    mods |= kModShift;
    return true;
}

// The key of a CSI or SS3 final byte that names a key by itself.
bool KeyOfFinal(char final, NamedKey& key) {
    switch (final) {
        case 'A': key = NamedKey::Up; return true;
        case 'B': key = NamedKey::Down; return true;
        case 'C': key = NamedKey::Right; return true;
        case 'D': key = NamedKey::Left; return true;
        case 'H': key = NamedKey::Home; return true;
        case 'F': key = NamedKey::End; return true;
        case 'E': case 'G': key = NamedKey::Center; return true;
        case 'Z': key = NamedKey::ShiftTab; return true;
        case 'P': key = NamedKey::F1; return true;
        case 'Q': key = NamedKey::F2; return true;
        case 'R': key = NamedKey::F3; return true;
        case 'S': key = NamedKey::F4; return true;
        case 'M': key = NamedKey::KeypadEnter; return true;
        default: return false;
    }
}

// The application-mode keypad of SS3: the character and the keypad's scan code.
bool KeypadOf(char final, KeyCode& code) {
    static constexpr std::array<std::uint8_t, 10> kDigitScan = {
        kScanIns, kScanEnd, kScanDown, kScanPgDn, kScanLeft, kScanCenter, kScanRight, kScanHome, kScanUp, kScanPgUp};
    if (final >= 'p' && final <= 'y') {
        int digit = final - 'p';
        code = {static_cast<std::uint8_t>('0' + digit), kDigitScan[static_cast<std::size_t>(digit)]};
        return true;
    }
    switch (final) {
        case 'j': code = {'*', kScanKeypadStar}; return true;
        case 'k': code = {'+', kScanKeypadPlus}; return true;
        case 'l': code = PcByteKey(','); return true;
        case 'm': code = {'-', kScanKeypadMinus}; return true;
        case 'n': code = {'.', kScanDel}; return true;
        case 'o': code = PcByteKey('/'); return true;
        case 'X': code = PcByteKey('='); return true;
        default: return false;
    }
}

}  // namespace

KeyCode PcNamedKey(NamedKey key, int mods) {
    if (key == NamedKey::Backspace) {
        if (mods & kModCtrl) return {kAsciiCtrlBackspace, kScanBackspace};
        if (mods & kModAlt) return {0, kScanBackspace};
        return {kAsciiBackspace, kScanBackspace};
    }
    if (key == NamedKey::KeypadEnter) {
        if (mods & kModCtrl) return {kAsciiCtrlEnter, kScanEnter};
        if (mods & kModAlt) return {0, kScanAltKeypadEnter};
        return {kAsciiEnter, kScanEnter};
    }
    NamedCodes codes = CodesOf(key);
    if (mods & kModCtrl) return {0, codes.ctrl};
    if (mods & kModAlt) return {0, codes.alt};
    if (mods & kModShift) return {0, codes.shift};
    return {0, codes.plain};
}

KeyCode PcByteKey(std::uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x7E) return {byte, kPrintableScan[byte - 0x20u]};
    switch (byte) {
        case 0x00: return {0, kScanCtrl2};  // Ctrl+2 (Ctrl+@, Ctrl+Space)
        case 0x08: return {kAsciiCtrlBackspace, kScanBackspace};  // Backspace itself sends DEL
        case 0x09: return {kAsciiTab, kScanTab};
        case 0x0A: return {kAsciiCtrlEnter, ScanOf('j')};  // Ctrl+J
        case 0x0D: return {kAsciiEnter, kScanEnter};
        case 0x1B: return {kAsciiEsc, kScanEsc};
        case 0x1C: return {byte, ScanOf('\\')};  // Ctrl+backslash, then Ctrl+], Ctrl+^, Ctrl+_
        case 0x1D: return {byte, ScanOf(']')};
        case 0x1E: return {byte, ScanOf('6')};
        case 0x1F: return {byte, ScanOf('-')};
        case 0x7F: return {kAsciiBackspace, kScanBackspace};
        default: break;
    }
    if (byte < 0x20) return {byte, ScanOf(static_cast<char>('a' + byte - 1))};
    return {byte, 0};
}

KeyCode PcAltKey(std::uint8_t byte) {
    if (byte == ' ') return {kAsciiSpace, kScanSpace};
    if (byte == '\t') return {0, kScanAltTab};
    if (byte >= 0x80) return {byte, 0};
    std::uint8_t scan = PcByteKey(byte).scan;
    if (scan >= 2 && scan <= 13) scan = static_cast<std::uint8_t>(scan - 2 + kScanAlt1);  // digit row
    return {0, scan};
}

int Cp437FromUnicode(char32_t codePoint) {
    switch (codePoint) {  // look-alikes that share a glyph
        case 0x03B2: return 225;  // beta
        case 0x03BC: return 230;  // mu
        case 0x2126: return 234;  // ohm
        default: break;
    }
    std::uint8_t ch = 0;
    if (codePoint < 0x80 || !UnicodeToCp437(codePoint, ch)) return -1;
    return ch;
}

void InputDecoder::AddSequence(std::string bytes, NamedKey key, int mods) {
    if (bytes.empty()) return;
    auto same = [&](const Sequence& s) { return s.bytes == bytes; };
    extra_.erase(std::remove_if(extra_.begin(), extra_.end(), same), extra_.end());
    extra_.push_back({std::move(bytes), key, mods});
}

std::int64_t InputDecoder::EscTimeoutFrom(const char* escDelay) {
    if (escDelay == nullptr || *escDelay == '\0') return kEscTimeoutMs;
    std::int64_t ms = 0;
    for (const char* p = escDelay; *p; ++p) {
        if (*p < '0' || *p > '9') return kEscTimeoutMs;
        // A minute is more than anyone waits for an Esc.
        ms = std::min<std::int64_t>(ms * 10 + (*p - '0'), 60000);
    }
    return ms;
}

void InputDecoder::Feed(std::string_view bytes, std::int64_t nowMs, std::vector<InputEvent>& out) {
    Expire(nowMs, out);
    if (bytes.empty()) return;
    pending_.append(bytes);
    lastByteMs_ = nowMs;
    Decode(false, out);
}

void InputDecoder::Expire(std::int64_t nowMs, std::vector<InputEvent>& out) {
    if (nowMs < Deadline()) return;
    overflow_ = Overflow::None;  // its bytes stopped coming: what follows is typed
    if (!pending_.empty()) Decode(true, out);
}

bool InputDecoder::SkipOverflow(std::size_t& at) {
    // The same bytes a sequence is read to in one piece: a parameter byte
    // after an intermediate ends it unread, as in DecodeEscape.
    for (; at < pending_.size(); ++at) {
        const char c = pending_[at];
        if (overflow_ == Overflow::Ss3) {
            if (c < '0' || c > '9') break;
        } else if (c >= 0x20 && c <= 0x2F) {
            overflow_ = Overflow::CsiIntermediates;
        } else if (overflow_ != Overflow::Csi || c < 0x30 || c > 0x3F) {
            break;
        }
    }
    if (at == pending_.size()) return false;
    const char final = pending_[at];
    if (overflow_ == Overflow::Ss3 || (final >= 0x40 && final <= 0x7E)) ++at;
    overflow_ = Overflow::None;
    return true;
}

void InputDecoder::Decode(bool timedOut, std::vector<InputEvent>& out) {
    std::size_t at = 0;
    while (at < pending_.size()) {
        if (overflow_ != Overflow::None && !SkipOverflow(at)) break;
        if (at == pending_.size()) break;
        std::size_t used = 0;
        std::string_view rest(pending_.data() + at, pending_.size() - at);
        const std::size_t before = out.size();
        const bool pasting = inPaste_;
        const Step step = DecodeOne(rest, timedOut, used, out);
        if (pasting)
            for (std::size_t i = before; i < out.size(); ++i) out[i].pasted = true;
        if (step == Step::NeedMore) break;
        at += std::max<std::size_t>(used, 1);
    }
    pending_.erase(0, std::min(at, pending_.size()));
}

InputDecoder::Step InputDecoder::DecodeOne(std::string_view s, bool timedOut, std::size_t& used,
                                           std::vector<InputEvent>& out) {
    if (!extra_.empty() && DecodeExtra(s, timedOut, used, out) == Step::NeedMore) return Step::NeedMore;
    if (used > 0) return Step::Done;
    auto byte = static_cast<std::uint8_t>(s[0]);
    if (byte == 0x1B) return DecodeEscape(s, timedOut, 0, used, out);
    if (byte >= 0x80) return DecodeUtf8(s, timedOut, used, out);
    out.push_back(KeyEvent(PcByteKey(byte)));
    used = 1;
    return Step::Done;
}

InputDecoder::Step InputDecoder::DecodeExtra(std::string_view s, bool timedOut, std::size_t& used,
                                             std::vector<InputEvent>& out) const {
    const Sequence* best = nullptr;
    bool longer = false;
    for (const Sequence& seq : extra_) {
        if (s.substr(0, seq.bytes.size()) == seq.bytes) {
            if (!best || seq.bytes.size() > best->bytes.size()) best = &seq;
        } else if (seq.bytes.size() > s.size() && seq.bytes.compare(0, s.size(), s) == 0) {
            longer = true;
        }
    }
    if (longer && !timedOut) return Step::NeedMore;
    if (best) {
        out.push_back(KeyEvent(PcNamedKey(best->key, best->mods)));
        used = best->bytes.size();
    }
    return Step::Done;
}

InputDecoder::Step InputDecoder::DecodeEscape(std::string_view s, bool timedOut, int extraMods, std::size_t& used,
                                              std::vector<InputEvent>& out) {
    auto named = [&](NamedKey key, int mods) { out.push_back(KeyEvent(PcNamedKey(key, mods | extraMods))); };
    if (s.size() == 1) {
        if (!timedOut) return Step::NeedMore;
        out.push_back(KeyEvent(extraMods ? KeyCode {0, kScanEsc} : PcByteKey(0x1B)));
        used = 1;
        return Step::Done;
    }
    char second = s[1];
    if (second != '[' && second != 'O') {
        if (second == kEsc) {
            // Alt with a key that sends a sequence arrives as Esc and the sequence.
            if (s.size() >= 3 && (s[2] == '[' || s[2] == 'O') && extraMods == 0) {
                Step step = DecodeEscape(s.substr(1), timedOut, kModAlt, used, out);
                if (step == Step::Done) ++used;
                return step;
            }
            if (s.size() == 2 && !timedOut) return Step::NeedMore;
            out.push_back(KeyEvent({0, kScanEsc}));  // Alt+Esc
            used = 2;
            return Step::Done;
        }
        auto byte = static_cast<std::uint8_t>(second);
        if (byte >= 0x80) {
            // Alt with a character beyond ASCII: the PC has no such key, so the character.
            Step step = DecodeUtf8(s.substr(1), timedOut, used, out);
            if (step == Step::Done) ++used;
            return step;
        }
        out.push_back(KeyEvent(PcAltKey(byte)));
        used = 2;
        return Step::Done;
    }
    if (s.size() == 2) {
        if (!timedOut) return Step::NeedMore;
        out.push_back(KeyEvent(PcAltKey(static_cast<std::uint8_t>(second))));
        used = 2;
        return Step::Done;
    }
    // A broken sequence is dropped, never typed; one that runs on too long
    // is dropped up to its final byte, however its bytes arrive.
    auto incomplete = [&](Overflow kind) {
        if (!timedOut && s.size() < kMaxSequence) return Step::NeedMore;
        if (!timedOut) overflow_ = kind;
        used = s.size();
        return Step::Done;
    };

    if (second == 'O') {
        std::size_t k = 2;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
        if (k == s.size()) return incomplete(Overflow::Ss3);
        char final = s[k];
        used = k + 1;
        if (k >= kMaxSequence) return Step::Done;
        int mods = k > 2 ? ModsOf(Numbers("1;" + std::string(s.substr(2, k - 2)))) : 0;
        NamedKey key;
        KeyCode pad;
        if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl+arrows
            static constexpr std::array<NamedKey, 4> kArrows = {NamedKey::Up, NamedKey::Down, NamedKey::Right,
                                                                NamedKey::Left};
            named(kArrows[static_cast<std::size_t>(final - 'a')], mods | kModCtrl);
        } else if (KeyOfFinal(final, key)) {
            named(key, mods);
        } else if (KeypadOf(final, pad)) {
            out.push_back(KeyEvent(pad));
        }
        return Step::Done;
    }

    // CSI. The Linux console sends F1 to F5 as Esc [ [ A to E.
    if (s[2] == '[') {
        if (s.size() < 4) return incomplete(Overflow::None);
        used = 4;
        if (s[3] >= 'A' && s[3] <= 'E')
            named(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (s[3] - 'A')), 0);
        return Step::Done;
    }
    // The old mouse report: Esc [ M and three bytes, each offset by 32.
    if (s[2] == 'M') {
        if (s.size() < 6) return incomplete(Overflow::None);
        used = 6;
        auto value = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(s[i])) - 32; };
        AddMouse(value(3), value(4), value(5), false, out);
        return Step::Done;
    }
    std::size_t k = 2;
    while (k < s.size() && s[k] >= 0x30 && s[k] <= 0x3F) ++k;
    std::size_t paramsEnd = k;
    while (k < s.size() && s[k] >= 0x20 && s[k] <= 0x2F) ++k;
    if (k == s.size()) return incomplete(k > paramsEnd ? Overflow::CsiIntermediates : Overflow::Csi);
    char final = s[k];
    if (final < 0x40 || final > 0x7E) {
        used = k;  // not a sequence after all: drop it, decode what follows
        return Step::Done;
    }
    used = k + 1;
    if (k >= kMaxSequence) return Step::Done;
    std::string_view params = s.substr(2, paramsEnd - 2);
    bool intermediates = k > paramsEnd;
    if (!params.empty() && params[0] == '<') {
        std::vector<int> n = Numbers(params.substr(1));
        if (!intermediates && n.size() == 3 && (final == 'M' || final == 'm')) AddMouse(n[0], n[1], n[2], final == 'm', out);
        return Step::Done;
    }
    if (intermediates || (!params.empty() && (params[0] < '0' || params[0] > ';'))) return Step::Done;
    std::vector<int> n = Numbers(params);
    int mods = ModsOf(n);
    NamedKey key;
    if (final == '~' && n.size() == 1 && (n[0] == 200 || n[0] == 201)) {
        inPaste_ = n[0] == 200;  // the marks around a bracketed paste
        return Step::Done;
    }
    if (final == '~' || final == '^') {
        if (final == '^') mods |= kModCtrl;  // rxvt
        if (KeyOfTilde(n[0], key, mods)) named(key, mods);
    } else if (final >= 'a' && final <= 'd') {  // rxvt's Shift+arrows
        static constexpr std::array<NamedKey, 4> kArrows = {NamedKey::Up, NamedKey::Down, NamedKey::Right,
                                                            NamedKey::Left};
        named(kArrows[static_cast<std::size_t>(final - 'a')], mods | kModShift);
    } else if (final != 'M' && KeyOfFinal(final, key)) {
        named(key, mods);
    }
    return Step::Done;
}

InputDecoder::Step InputDecoder::DecodeUtf8(std::string_view s, bool timedOut, std::size_t& used,
                                            std::vector<InputEvent>& out) const {
    auto lead = static_cast<std::uint8_t>(s[0]);
    std::size_t size = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    used = 1;
    if (size == 0) return Step::Done;  // not a lead byte: dropped
    char32_t cp = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        if (i >= s.size()) {
            if (!timedOut) return Step::NeedMore;
            used = s.size();
            return Step::Done;
        }
        auto next = static_cast<std::uint8_t>(s[i]);
        if ((next & 0xC0) != 0x80) return Step::Done;  // the lead byte alone is dropped
        cp = (cp << 6) | (next & 0x3F);
    }
    used = size;
    static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[size]) return Step::Done;  // overlong
    const int ch = Cp437FromUnicode(cp);
    if (ch < 0 && (!keepCharacters_ || cp < 0xA0)) return Step::Done;  // the C1 controls are no text
    InputEvent event = KeyEvent({static_cast<std::uint8_t>(ch < 0 ? 0 : ch), 0});
    if (keepCharacters_) event.character = cp;
    out.push_back(event);
    return Step::Done;
}

}  // namespace portivo
