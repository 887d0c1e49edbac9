#pragma once
// What the program says on standard error and reads from standard input
// outside the full-screen state.
#include <string_view>

namespace portivo {

// "portivo: " and text as one line on standard error.
void WriteErrorLine(std::string_view text);

// Reads standard input up to the end of a line (or of the input) and throws
// it away.
void DiscardInputLine();

}  // namespace portivo
