#pragma once
// Helper threads take no signal. The handlers of this program (an
// interrupt, the end of a job's run) act on the thread that runs commands
// and waits for them; run on a helper, one would race that thread's own
// clean-up, which may then reap a command before its group is ended.
#include <csignal>
#include <pthread.h>
#include <utility>

namespace portivo {

// A thread of type Thread (std::thread, std::jthread) running body, with
// every signal blocked from its first instruction.
template <typename Thread, typename Body>
Thread StartWithoutSignals(Body&& body) {
    struct Blocked {
        sigset_t before;
        Blocked() {
            sigset_t all;
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, &before);
        }
        ~Blocked() { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    } blocked;
    return Thread(std::forward<Body>(body));
}

}  // namespace portivo
