#pragma once
// The job-pool wiring: each archive's road in a job's process, one record of
// how it ended sent back, and each record taken by the tally in listing
// order, with the progress line on the terminal meanwhile.
#include <string>

namespace portivo {

class InterruptGuard;
class RunContext;
class RunLines;
class Tally;
struct RunOptions;
struct RunPaths;
struct Settings;

struct JobsSetup {
    RunContext& context;
    const Settings& settings;
    const RunOptions& options;
    const RunPaths& paths;
    int jobs = 1;
    bool confine = false;  // the commands under the sandbox
    unsigned layers = 0;   // with these of its layers
};

// The tally's tasks, run; the failure that ends the run, or "".
std::string RunJobs(const JobsSetup& setup, Tally& tally, RunLines& lines, InterruptGuard& interrupts);

}  // namespace portivo
