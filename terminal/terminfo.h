#pragma once
// What the terminfo entry of a terminal says: what its output can do, how
// it clears, the sequences of its keys, and whether it reports the mouse.
// The one place that reads terminfo.
#include <string>
#include <vector>

#include "terminal/input_decoder.h"
#include "terminal/terminal_caps.h"

namespace portivo {

struct TerminfoKey {
    std::string bytes;
    NamedKey key;
    int mods;
};

struct TerminfoEntry {
    bool found = false;      // the entry exists
    TerminalCaps caps = XtermCaps();  // an xterm's where there is no entry
    std::string clear;       // the clearing of the screen, without padding; empty when unknown
    bool addressable = true; // the cursor can be moved anywhere (cup, no hard copy)
    bool reportsMouse = false;
    std::vector<TerminfoKey> keys;
};

// TERM's value; empty when it is not set.
std::string TermName();

// Reads the entry of term (TERM's value) for the terminal on fd. Leaves the
// terminfo library's current terminal as it was.
TerminfoEntry ReadTerminfo(const std::string& term, int fd);

// A terminfo string with its padding ("$<5>", "$<50/>", "$<2*>") left out.
std::string WithoutPadding(const std::string& sequence);

// Why the full-screen program cannot run on the terminal that term names
// (it cannot move the cursor, as TERM=dumb); empty when it can. An unknown
// terminal is taken for an xterm.
std::string RefusedTerminal(const std::string& term);

// Adds the key sequences of the entry to the decoder.
void AddTerminfoKeys(const TerminfoEntry& entry, InputDecoder& decoder);

}  // namespace portivo
