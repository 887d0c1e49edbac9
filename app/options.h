#pragma once
// The command line: options in any order around the word GO.
#include <string>
#include <vector>

#include "convert/run_options.h"

namespace portivo {

// The run's own options, and those of the program around it.
struct Options : RunOptions {
    bool go = false;
    bool init = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> directories;  // -C: entered in turn before anything else
};

struct OptionSpec {
    const char* name;   // "--jobs"
    char shortName;     // 'j', or 0
    const char* value;  // "N", or nullptr for a flag
    const char* help;
    const char* valueForm;  // what a malformed value should have been
    bool (*apply)(Options& options, const std::string& value);  // false: malformed
};

const std::vector<OptionSpec>& OptionTable();

// The usage text of --help.
std::string HelpText();

// Fills options from argv[1..argc-1]; on a usage error returns false with
// one line naming the fault in error.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The design's rule for the word: blanks in front skipped, any case.
bool IsGoWord(const std::string& word);

constexpr int kUsageExit = 64;

// Writes text to standard output; 0, or 1 after "write error: ..." on
// standard error when it could not be written (a full disk, a closed
// pipe), as the core utilities do.
int WriteOutput(const std::string& text);

// The line for output that could not be written, and the status 1.
int WriteErrorExit(int err);

}  // namespace portivo
