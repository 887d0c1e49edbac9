#pragma once
// The command line: options in any order around the word GO.
#include <string>
#include <vector>

#include "convert/shard.h"

namespace portivo {

struct Options {
    bool go = false;
    int jobs = 1;  // 0: one per core
    Shard shard;
    bool verify = false;
    bool noSandbox = false;  // the commands run unconfined
    int limitTime = 0;       // seconds a command may run; 0: no limit
    int limitMemory = 0;     // MiB of address space a command may use; 0: no limit
    std::string report;  // --report FILE
    bool skipExisting = false;
    bool dryRun = false;
    bool recursive = false;
    bool keepDate = false;
    bool removeOriginals = false;
    bool init = false;
    bool help = false;
    bool version = false;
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

}  // namespace portivo
