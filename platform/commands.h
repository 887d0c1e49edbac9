#pragma once
// Running command lines through the command interpreter, and quoting the
// file names the program puts into them.
#include <string>

namespace portivo {

// The interpreter for command lines: $COMSPEC when set, else /bin/sh.
std::string CommandInterpreter();

// A name as one shell word that no shell reads as an option, a glob, a
// substitution or a separator.
std::string QuoteName(const std::string& name);

// Runs "interpreter -c line" in the current directory and waits for it.
// An empty line starts an interactive shell ($SHELL, else the interpreter).
// Returns the exit status (128 + signal for a child killed by a signal).
// An interpreter that cannot start, or a line the system refuses, throws
// Failure. SIGINT and SIGQUIT are ignored while the child runs.
int RunCommandLine(const std::string& line);

}  // namespace portivo
