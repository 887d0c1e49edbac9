#pragma once
// The dry run: what a run would do with each file of the input mask, in
// the log, and how many it would convert, on standard error. It touches
// nothing: no lock, no work directory, no report.
#include "convert/run_context.h"

namespace portivo {

struct RunOptions;
struct Settings;

RunResult DryRun(RunContext& context, const Settings& settings, const RunOptions& options);

}  // namespace portivo
