#pragma once
// The program's standard input and output: what it reads from standard
// input outside the full-screen state, and whether both are a terminal.

namespace portivo {

inline constexpr int kStdinFd = 0;
inline constexpr int kStdoutFd = 1;

// Standard input and standard output are both a terminal.
bool StdStreamsAreTerminals();

// Reads standard input up to the end of a line (or of the input) and throws
// it away.
void DiscardInputLine();

}  // namespace portivo
