#include "platform/interrupts.h"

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
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &sa, &old_[i]);
}

InterruptGuard::~InterruptGuard() {
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &old_[i], nullptr);
}

int InterruptGuard::Pending() const { return pendingSignal; }

void InterruptGuard::Note(int signal) { pendingSignal = signal; }

}  // namespace portivo
