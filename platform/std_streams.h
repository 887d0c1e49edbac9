#pragma once
// What the program reads from standard input outside the full-screen state.

namespace portivo {

// Reads standard input up to the end of a line (or of the input) and throws
// it away.
void DiscardInputLine();

}  // namespace portivo
