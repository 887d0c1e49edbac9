// The interrupt guard over real signals sent to this process.
#include "platform/proc/interrupts.h"

#include <gtest/gtest.h>
#include <csignal>

namespace portivo {
namespace {

// The disposition of sig now.
void (*Disposition(int sig))(int) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

TEST(InterruptGuard, NotesTheStopSignalsAndLeavesAnIgnoredHangUpIgnored) {
    struct Case {
        int sig;
        void (*before)(int);  // the disposition the guard finds
        bool noted;
    };
    const Case cases[] = {
        {SIGINT, SIG_DFL, true},
        {SIGTERM, SIG_DFL, true},
        {SIGHUP, SIG_DFL, true},
        {SIGPIPE, SIG_DFL, true},
        {SIGHUP, SIG_IGN, false},  // as under nohup: the run goes on
    };
    for (const Case& c : cases) {
        std::signal(c.sig, c.before);
        {
            InterruptGuard guard;
            ASSERT_EQ(::raise(c.sig), 0);
            EXPECT_EQ(guard.Pending(), c.noted ? c.sig : 0) << c.sig;
            if (!c.noted) {
                EXPECT_EQ(Disposition(c.sig), SIG_IGN) << c.sig;
            }
        }
        EXPECT_EQ(Disposition(c.sig), c.before) << c.sig;
        std::signal(c.sig, SIG_DFL);
    }
}

}  // namespace
}  // namespace portivo
