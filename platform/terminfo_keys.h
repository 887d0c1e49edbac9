#pragma once
// What the terminfo entry of a terminal says about its input: the sequences
// of its keys, and whether it reports the mouse.
#include <string>
#include <vector>

#include "platform/input_decoder.h"

namespace portivo {

struct TerminfoKey {
    std::string bytes;
    NamedKey key;
    int mods;
};

struct TerminfoInput {
    bool found = false;      // the entry exists
    bool reportsMouse = false;
    std::vector<TerminfoKey> keys;
};

// Reads the entry of term (TERM's value). Leaves the terminfo library's
// current terminal as it was.
TerminfoInput ReadTerminfoInput(const std::string& term);

// Adds the key sequences of the entry to the decoder.
void AddTerminfoKeys(const TerminfoInput& input, InputDecoder& decoder);

}  // namespace portivo
