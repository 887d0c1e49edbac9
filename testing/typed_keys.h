#pragma once
// Keys as an xterm sends them, for the scripts of the keyboard, editor and
// menu tests: one list, so that every test types the same bytes for a key.
#include <string>

namespace portivo::typed {

const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kPgUp = "\x1b[5~", kPgDn = "\x1b[6~";
const std::string kIns = "\x1b[2~", kDel = "\x1b[3~", kF1 = "\x1bOP";
const std::string kCtrlHome = "\x1b[1;5H", kCtrlEnd = "\x1b[1;5F";
const std::string kCtrlLeft = "\x1b[1;5D", kCtrlRight = "\x1b[1;5C";
const std::string kEnter = "\r", kEsc = "\x1b", kSpace = " ";
const std::string kBackspace = "\x7f", kCtrlBackspace = "\x08";
const std::string kCtrlA = "\x01", kCtrlC = "\x03", kCtrlD = "\x04", kCtrlE = "\x05", kCtrlF = "\x06";
const std::string kCtrlG = "\x07", kCtrlQ = "\x11", kCtrlR = "\x12", kCtrlS = "\x13", kCtrlV = "\x16";
const std::string kCtrlX = "\x18", kCtrlY = "\x19";
// Terminals keep Scroll Lock; F12 flips the toggle instead.
const std::string kScrollLock = "\x1b[24~";

// An SGR mouse report: button 0 left, 2 right, 35 motion with none held;
// rows and columns from 1.
inline std::string MouseReport(int button, int row, int col, bool release = false) {
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) +
           (release ? "m" : "M");
}
inline std::string Motion(int row, int col) { return MouseReport(35, row, col); }
// A press and release of a button at a cell.
inline std::string Click(int row, int col, int button = 0) {
    return MouseReport(button, row, col) + MouseReport(button, row, col, true);
}

}  // namespace portivo::typed
