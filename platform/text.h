#pragma once
// Text helpers that need nothing of the system, for the menus as well as the
// run.
#include <string>

namespace portivo {

// a to z become A to Z; every other byte stays.
inline void UpperCaseText(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

}  // namespace portivo
