#pragma once
// The keys of the PC keyboard as its keyboard service reports them: a
// character code (0 for an extended key) and a scan code. Every key the
// program acts on or the decoder produces has a name here; nothing else
// spells a key as a bare number.
#include <cstdint>

namespace portivo {

// The pair the PC keyboard service reports.
struct KeyCode {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
    bool operator==(const KeyCode&) const = default;
};

// Character codes.
inline constexpr std::uint8_t kAsciiCtrlA = 1;              // with scan 30
inline constexpr std::uint8_t kAsciiCtrlC = 3;              // with scan 46
inline constexpr std::uint8_t kAsciiCtrlD = 4;              // with scan 32
inline constexpr std::uint8_t kAsciiCtrlE = 5;              // with scan 18
inline constexpr std::uint8_t kAsciiCtrlF = 6;              // with scan 33
inline constexpr std::uint8_t kAsciiCtrlG = 7;              // with scan 34
inline constexpr std::uint8_t kAsciiBackspace = 8;          // with scan 14
inline constexpr std::uint8_t kAsciiTab = 9;                // with scan 15
inline constexpr std::uint8_t kAsciiCtrlEnter = 10;         // Ctrl+Enter, Ctrl+J
inline constexpr std::uint8_t kAsciiEnter = 13;             // with scan 28
inline constexpr std::uint8_t kAsciiCtrlQ = 17;             // with scan 16
inline constexpr std::uint8_t kAsciiCtrlR = 18;             // with scan 19
inline constexpr std::uint8_t kAsciiCtrlS = 19;             // with scan 31
inline constexpr std::uint8_t kAsciiCtrlV = 22;             // with scan 47
inline constexpr std::uint8_t kAsciiCtrlX = 24;             // with scan 45
inline constexpr std::uint8_t kAsciiCtrlY = 25;             // with scan 21
inline constexpr std::uint8_t kAsciiEsc = 27;               // with scan 1
inline constexpr std::uint8_t kAsciiSpace = 32;             // with scan 57
inline constexpr std::uint8_t kAsciiCtrlBackspace = 127;    // with scan 14

// Scan codes of the keys that are not letters, digits or punctuation.
inline constexpr std::uint8_t kScanEsc = 1;
inline constexpr std::uint8_t kScanCtrl2 = 3;  // Ctrl+2, Ctrl+@: the character 0
inline constexpr std::uint8_t kScanBackspace = 14;
inline constexpr std::uint8_t kScanTab = 15;  // Tab and Shift+Tab
inline constexpr std::uint8_t kScanEnter = 28;
inline constexpr std::uint8_t kScanSpace = 57;
inline constexpr std::uint8_t kScanF1 = 59;  // F1 to F10: 59 to 68
inline constexpr std::uint8_t kScanKeypadStar = 55;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPgUp = 73;
inline constexpr std::uint8_t kScanKeypadMinus = 74;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanCenter = 76;  // keypad 5
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanKeypadPlus = 78;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPgDn = 81;
inline constexpr std::uint8_t kScanIns = 82;
inline constexpr std::uint8_t kScanDel = 83;
inline constexpr std::uint8_t kScanShiftF1 = 84;  // to 93
inline constexpr std::uint8_t kScanCtrlF1 = 94;   // to 103
inline constexpr std::uint8_t kScanAltF1 = 104;   // to 113
inline constexpr std::uint8_t kScanCtrlLeft = 115;
inline constexpr std::uint8_t kScanCtrlRight = 116;
inline constexpr std::uint8_t kScanCtrlEnd = 117;
inline constexpr std::uint8_t kScanCtrlPgDn = 118;
inline constexpr std::uint8_t kScanCtrlHome = 119;
inline constexpr std::uint8_t kScanAlt1 = 120;  // Alt with the digit row 1 to =: 120 to 131
inline constexpr std::uint8_t kScanCtrlPgUp = 132;
inline constexpr std::uint8_t kScanF11 = 133;
inline constexpr std::uint8_t kScanF12 = 134;
inline constexpr std::uint8_t kScanShiftF11 = 135;
inline constexpr std::uint8_t kScanShiftF12 = 136;
inline constexpr std::uint8_t kScanCtrlF11 = 137;
inline constexpr std::uint8_t kScanCtrlF12 = 138;
inline constexpr std::uint8_t kScanAltF11 = 139;
inline constexpr std::uint8_t kScanAltF12 = 140;
inline constexpr std::uint8_t kScanCtrlUp = 141;
inline constexpr std::uint8_t kScanCtrlCenter = 143;
inline constexpr std::uint8_t kScanCtrlDown = 145;
inline constexpr std::uint8_t kScanCtrlIns = 146;
inline constexpr std::uint8_t kScanCtrlDel = 147;
inline constexpr std::uint8_t kScanAltHome = 151;
inline constexpr std::uint8_t kScanAltUp = 152;
inline constexpr std::uint8_t kScanAltPgUp = 153;
inline constexpr std::uint8_t kScanAltLeft = 155;
inline constexpr std::uint8_t kScanAltRight = 157;
inline constexpr std::uint8_t kScanAltEnd = 159;
inline constexpr std::uint8_t kScanAltDown = 160;
inline constexpr std::uint8_t kScanAltPgDn = 161;
inline constexpr std::uint8_t kScanAltIns = 162;
inline constexpr std::uint8_t kScanAltDel = 163;
inline constexpr std::uint8_t kScanAltTab = 165;
inline constexpr std::uint8_t kScanAltKeypadEnter = 166;

// Pairs the keyboard itself acts on.
inline constexpr KeyCode kKeyIns {0, kScanIns};
// Ctrl+C ends the program even while the screen cannot be seen.
inline constexpr KeyCode kKeyCtrlC {kAsciiCtrlC, 46};
inline constexpr KeyCode kKeyCtrlZ {0x1A, 44};
// Terminals keep Scroll Lock to themselves, so F12 stands in for it.
inline constexpr KeyCode kKeyScrollLock {0, kScanF12};

}  // namespace portivo
