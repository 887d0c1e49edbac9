#include "platform/proc/interrupts.h"

namespace portivo {

namespace {
// A signal handler can reach nothing else.
volatile std::sig_atomic_t pendingSignal = 0;
// SIGPIPE: whoever read the log has gone, so nobody is waiting for the rest.
const int kSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void NoteSignal(int signal) { pendingSignal = signal; }
}  // namespace

InterruptGuard::InterruptGuard() {
    pendingSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = NoteSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 4; ++i) {
        sigaction(kSignals[i], nullptr, &old_[i]);
        // A hang-up the caller chose to ignore (nohup) stays ignored: the run
        // goes on after the terminal has gone.
        if (kSignals[i] == SIGHUP && old_[i].sa_handler == SIG_IGN && !(old_[i].sa_flags & SA_SIGINFO)) continue;
        sigaction(kSignals[i], &sa, nullptr);
    }
}

InterruptGuard::~InterruptGuard() {
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &old_[i], nullptr);
}

int InterruptGuard::Pending() const { return pendingSignal; }

int InterruptGuard::Caught() { return pendingSignal; }

void InterruptGuard::Note(int signal) { pendingSignal = signal; }

}  // namespace portivo
