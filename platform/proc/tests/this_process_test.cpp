// This process: packing its memory for the forks of a run.
#include "platform/proc/this_process.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace portivo {
namespace {

constexpr std::size_t kHuge = std::size_t {2} << 20;
constexpr std::size_t kPage = 4096;

// The huge pages of the mapping that holds address (it may hold more), as
// /proc/self/smaps tells them.
long HugeKib(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    long huge = -1;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long from = 0, to = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%lx%c%lx", &from, &dash, &to) == 3 && dash == '-') {
            if (inside) break;
            inside = from <= at && at < to;
            continue;
        }
        if (!inside) continue;
        long kib = 0;
        if (std::sscanf(line.c_str(), "AnonHugePages: %ld kB", &kib) == 1) huge = kib;
    }
    return huge;
}

// The pages of size bytes at p that are in memory.
std::size_t Resident(unsigned char* p, std::size_t size) {
    std::string in(size / kPage, '\0');
    if (::mincore(p, size, reinterpret_cast<unsigned char*>(in.data())) != 0) return 0;
    std::size_t count = 0;
    for (char c : in) count += c & 1;
    return count;
}

// Anonymous memory, of which the 2 MiB blocks inside are at least blocks.
unsigned char* Map(std::size_t blocks) {
    void* p = ::mmap(nullptr, (blocks + 1) * kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

// Whether this kernel makes a huge page of a touched block when asked.
bool KernelCollapses() {
    unsigned char* p = Map(1);
    if (!p) return false;
    auto* block = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1));
    std::memset(block, 1, kHuge);
    const bool collapses = ::madvise(block, kHuge, MADV_COLLAPSE) == 0;
    ::munmap(p, 2 * kHuge);
    return collapses;
}

TEST(PackMemoryForForks, DenseMemoryBecomesHugePagesSparseMemoryStaysAsItIsAndNothingChanges) {
    constexpr std::size_t kBlocks = 4;
    unsigned char* dense = Map(kBlocks);
    unsigned char* sparse = Map(kBlocks);
    ASSERT_TRUE(dense && sparse);
    const std::size_t size = (kBlocks + 1) * kHuge;
    for (std::size_t i = 0; i < size; ++i) dense[i] = static_cast<unsigned char>(i * 7 + i / kPage);
    // Touched here and there: a huge page would make it many times larger.
    for (std::size_t i = 0; i < size; i += 64 * kPage) sparse[i] = 1;
    const std::size_t sparsePages = Resident(sparse, size);
    ASSERT_EQ(sparsePages, size / kPage / 64);

    PackMemoryForForks();

    EXPECT_EQ(Resident(sparse, size), sparsePages);
    bool same = true;
    for (std::size_t i = 0; i < size; ++i) same = same && dense[i] == static_cast<unsigned char>(i * 7 + i / kPage);
    EXPECT_TRUE(same);
    // A child forked now reads the same bytes, and its writes stay its own.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        for (std::size_t i = 0; i < size; ++i) ok = ok && dense[i] == static_cast<unsigned char>(i * 7 + i / kPage);
        dense[kHuge + 5] = 0xEE;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(dense[kHuge + 5], static_cast<unsigned char>((kHuge + 5) * 7 + (kHuge + 5) / kPage));

    if (KernelCollapses()) {
        EXPECT_GE(HugeKib(dense), static_cast<long>(kBlocks * kHuge / 1024));
    } else {
        std::printf("this kernel makes no huge pages on request: only the rest was checked\n");
    }
    ::munmap(dense, size);
    ::munmap(sparse, size);
}

}  // namespace
}  // namespace portivo
