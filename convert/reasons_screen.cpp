#include "convert/reasons_screen.h"

#include "convert/run_lines.h"
#include "convert/run_report.h"

#include <algorithm>
#include <csignal>

namespace portivo {

void ShowReasons(RunContext& context, RunLines& lines, const RunResult& result, int signal) {
    // The screen comes back at once: the reasons would be gone unread.
    context.Log().ClearScreen();
    for (const std::string& reason : lines.Reasons()) lines.Log(reason);
    lines.Log("");
    lines.Log("portivo: " + SummaryLine(result.totals));
    // A hang-up or SIGTERM ends the program after the run: nobody is left
    // to press Enter, or the signal asked not to wait for it.
    if (signal == SIGHUP || signal == SIGTERM) return;
    const int n = result.notConverted;
    if (signal != 0) {
        // Interrupted: what was done, what was not, and what was never begun.
        const int converted = result.totals.converted;
        const int notTried = std::max(result.totals.total - converted - n - result.totals.skipped, 0);
        auto count = [](int k, const char* one, const char* many) {
            return std::to_string(k) + (k == 1 ? one : many);
        };
        lines.Log("portivo: the run was interrupted.");
        lines.Log(count(converted, " archive converted, ", " archives converted, ") + std::to_string(n) +
                      " not converted, " + std::to_string(notTried) + " not tried (see above). Press Enter.");
        context.WaitForEnter();
        return;
    }
    if (n == 0) lines.Log("portivo: see above. Press Enter.");
    else lines.Log("portivo: " + std::to_string(n) + (n == 1 ? " archive was" : " archives were") +
                       " not converted (see above). Press Enter.");
    context.WaitForEnter();
}

void ShowSummary(RunContext& context, RunLines& lines, const RunResult& result) {
    // The screen comes back at once and draws over the terminal's last
    // page: scrolled up, the line stays in the scrollback.
    lines.Log("portivo: " + SummaryLine(result.totals));
    context.Log().ClearScreen();
}

}  // namespace portivo
