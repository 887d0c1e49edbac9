#pragma once
// At the full-screen program's terminal, after a run that has reasons or
// was interrupted: the reasons on a cleared screen, what became of the
// archives, and a wait for Enter before the screen comes back.
#include "convert/run_context.h"

namespace portivo {

class RunLines;

// signal: the one that stopped the run, or 0.
void ShowReasons(RunContext& context, RunLines& lines, const RunResult& result, int signal);
// After a run where every archive converted: the summary line, left in the
// log as the screen comes back.
void ShowSummary(RunContext& context, RunLines& lines, const RunResult& result);

}  // namespace portivo
