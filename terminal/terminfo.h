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
    std::string clear;       // the clearing of the screen; empty when unknown
    bool reportsMouse = false;
    std::vector<TerminfoKey> keys;
};

// TERM's value; empty when it is not set.
std::string TermName();

// Reads the entry of term (TERM's value) for the terminal on fd. Leaves the
// terminfo library's current terminal as it was.
TerminfoEntry ReadTerminfo(const std::string& term, int fd);

// Adds the key sequences of the entry to the decoder.
void AddTerminfoKeys(const TerminfoEntry& entry, InputDecoder& decoder);

}  // namespace portivo
