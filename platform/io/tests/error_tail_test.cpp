#include "platform/io/error_tail.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace portivo {
namespace {

std::set<std::string> Threads() {
    std::set<std::string> tids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) tids.insert(e.path().filename());
    return tids;
}

// The signals a thread blocks, from the kernel's view of it.
std::uint64_t Blocked(const std::string& tid) {
    std::ifstream status("/proc/self/task/" + tid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    ADD_FAILURE() << "no SigBlk line for thread " << tid;
    return 0;
}

// A job's end of its run reaches it as SIGCONT and then the orphan signal;
// handled on the relay, it raced the main thread, which reaped the command
// before its group was ended.
TEST(ErrorTail, ItsRelayThreadTakesNoSignalAndTheCallersMaskStaysAsItWas) {
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
    const std::set<std::string> was = Threads();
    ErrorTail tail(-1);
    ASSERT_EQ(tail.Open(), 0);
    std::string relay;
    for (const std::string& tid : Threads())
        if (!was.count(tid)) relay = tid;
    ASSERT_FALSE(relay.empty());
    const std::uint64_t blocked = Blocked(relay);
    for (int sig : {SIGCONT, SIGUSR2, SIGUSR1, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGPIPE, SIGALRM})
        EXPECT_TRUE(blocked & (std::uint64_t {1} << (sig - 1))) << strsignal(sig) << " reaches the relay";
    sigset_t after;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
    for (int sig : {SIGCONT, SIGUSR2, SIGTERM, SIGINT}) EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
    EXPECT_EQ(tail.Finish(), "");
}

}  // namespace
}  // namespace portivo
