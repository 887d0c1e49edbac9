// The reading to the end that every original gets before its extractor
// runs, alone: prints the fastest of ROUNDS passes over the archives, in
// nanoseconds. Usage: precheck ROUNDS ARCHIVE...
#include "archive/archive_listing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: precheck ROUNDS ARCHIVE...\n");
        return 64;
    }
    const int rounds = std::atoi(argv[1]);
    const portivo::ListingLimits limits = portivo::LimitsOfFileSystem(argv[2]);
    long long best = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 2; i < argc; ++i) {
            portivo::Listing l = portivo::CheckArchive(argv[i], limits);
            if (l.status != portivo::Listing::Status::Read) {
                std::fprintf(stderr, "precheck: %s: %s\n", argv[i], l.reason.c_str());
                return 1;
            }
        }
        const long long ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
        if (best == 0 || ns < best) best = ns;
    }
    std::printf("%lld\n", best);
    return 0;
}
