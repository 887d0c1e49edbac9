// What the commands' box costs a job of one small archive: each round forks
// a job process that runs an extraction and an archive command in its own
// directory, boxed, then the same job unboxed (the peer), in turn; prints
// the median of each in nanoseconds. Usage: box_start ROUNDS ZIP DIR
#include "platform/proc/commands.h"
#include "platform/proc/sandbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One job, as GO runs it: both commands in the job's directory, which is
// left empty.
bool Job(const std::string& zip, const std::string& dir, unsigned layers) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(2);
        portivo::CommandOptions options;
        options.detach = true;
        options.endLeftovers = true;
        options.confine = layers != 0;
        options.layers = layers;
        options.writable = {dir};
        for (const std::string& line : {"unzip -qo " + zip, std::string("7zz a -bd -bso0 -bsp0 new.7z numbers.txt sub")}) {
            portivo::CommandEnd end;
            if (portivo::RunCommand(line, options, end) != 0 || end.unconfined || end.exitStatus != 0) ::_exit(1);
        }
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long long Median(std::vector<long long> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: box_start ROUNDS ZIP DIR\n");
        return 64;
    }
    const int rounds = std::atoi(argv[1]);
    const unsigned layers = portivo::ProbeSandbox().layers;
    std::vector<long long> boxed, unboxed;
    for (int r = 0; r < rounds; ++r)
        for (unsigned l : {layers, 0U}) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!Job(argv[2], argv[3], l)) {
                std::fprintf(stderr, "box_start: a job failed\n");
                return 1;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
            (l ? boxed : unboxed).push_back(ns.count());
        }
    std::printf("%lld %lld\n", Median(boxed), Median(unboxed));
    return 0;
}
