#pragma once
// The program's standard input and output: what it reads from standard
// input outside the full-screen state, and whether both are a terminal.

namespace portivo {

inline constexpr int kStdinFd = 0;
inline constexpr int kStdoutFd = 1;
inline constexpr int kStderrFd = 2;

// Standard input and standard output are both a terminal.
bool StdStreamsAreTerminals();

// The descriptor is open on a terminal.
bool IsTerminal(int fd);

// The two descriptors are open on one file (a terminal, after 2>&1).
bool SameOpenFile(int a, int b);

// Reads standard input up to the end of a line (or of the input) and throws
// it away. A signal that interrupts the read ends the wait too when
// endsTheWait, asked then, says so.
void DiscardInputLine(bool (*endsTheWait)() = nullptr);

}  // namespace portivo
