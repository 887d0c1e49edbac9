// Runs "portivo GO" in this process, its command line parsed as the program
// parses it, and prints the peak memory of the run itself and the processor
// time it took itself: the jobs and archivers it starts count in their own
// processes, not here.
// Usage: go_rss [OPTION]... GO   (in a directory with a portivo.cfg)
#include "app/application.h"
#include "app/options.h"

#include <cstdio>
#include <exception>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    portivo::Options options;
    std::string error;
    if (!portivo::ParseOptions(argc, argv, options, error) || !options.go) {
        std::fprintf(stderr, "usage: go_rss [OPTION]... GO\n");
        return 64;
    }
    portivo::Application app(options, STDOUT_FILENO);
    int status = 0;
    try {
        app.StartUp();
        status = app.RunGo();
    } catch (const std::exception& e) {
        status = app.FailureReport(e.what());
    }
    rusage self {};
    ::getrusage(RUSAGE_SELF, &self);
    std::fprintf(stderr, "peak memory %ld KiB\n", self.ru_maxrss);
    const auto us = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
    std::fprintf(stderr, "processor time %lld us\n", us(self.ru_utime) + us(self.ru_stime));
    return status;
}
