#pragma once
// While an object of this class lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE
// only note that they came, so that a long run can stop between its steps
// and clean up instead of dying with files half made. SIGHUP ignored when it
// starts (nohup) stays ignored. The handlers it replaced come back when it
// goes.
#include <csignal>

namespace portivo {

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // The signal that came, or 0.
    int Pending() const;
    // The same, for whoever waits while a guard lives and holds none.
    static int Caught();
    // Notes a signal that a child died of, as if it had come to us.
    void Note(int signal);

private:
    struct sigaction old_[4] {};
};

}  // namespace portivo
