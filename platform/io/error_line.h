#pragma once
// The program's own line on standard error.
#include <string>

namespace portivo {

// "portivo: " and text as one line on standard error, its control
// characters shown rather than obeyed, whatever standard error is: a name
// with a line feed must not forge a line of its own in a script's log.
void WriteErrorLine(const std::string& text);

}  // namespace portivo
