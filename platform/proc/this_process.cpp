#include "platform/proc/this_process.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace portivo {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t {2} << 20;
constexpr std::uintptr_t kPage = 4096;
constexpr std::size_t kPagesPerHuge = kHugePage / kPage;
// Larger mappings are reservations (a sanitizer's shadow), not data.
constexpr std::uintptr_t kLargestMapping = std::uintptr_t {1} << 30;

std::string ReadMaps() {
    std::string maps;
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return maps;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        maps.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return maps;
}

// Anonymous private memory this process may write: the heap and mappings
// without a name.
bool PrivateData(const std::string& line, std::uintptr_t& start, std::uintptr_t& end) {
    unsigned long from = 0, to = 0, inode = 0;
    char perms[5] = {};
    int name = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %*x %*s %lu %n", &from, &to, perms, &inode, &name) < 4) return false;
    if (std::strcmp(perms, "rw-p") != 0 || inode != 0) return false;
    const std::string rest = line.substr(static_cast<std::size_t>(name));
    if (!rest.empty() && rest != "[heap]") return false;
    start = from;
    end = to;
    return end > start && end - start <= kLargestMapping;
}

void PackRange(std::uintptr_t start, std::uintptr_t end) {
    unsigned char resident[kPagesPerHuge];
    for (std::uintptr_t at = (start + kHugePage - 1) & ~(kHugePage - 1); at + kHugePage <= end; at += kHugePage) {
        void* block = reinterpret_cast<void*>(at);
        if (::mincore(block, kHugePage, resident) != 0) continue;
        const auto used = std::count_if(resident, resident + kPagesPerHuge, [](unsigned char r) { return r & 1; });
        // Only where every page is in use: a huge page fills the rest.
        if (static_cast<std::size_t>(used) < kPagesPerHuge) continue;
        // Already huge, it is left as it is; where the kernel cannot, it says so.
        if (::madvise(block, kHugePage, MADV_COLLAPSE) != 0 && errno == EINVAL) return;
    }
}
}  // namespace

long ProcessId() { return static_cast<long>(::getpid()); }

int ProcessorCount() {
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
    return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

void PackMemoryForForks() {
    if (::sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) return;
    const std::string maps = ReadMaps();
    for (std::size_t at = 0; at < maps.size();) {
        std::size_t end = maps.find('\n', at);
        if (end == std::string::npos) end = maps.size();
        std::uintptr_t from = 0, to = 0;
        if (PrivateData(maps.substr(at, end - at), from, to)) PackRange(from, to);
        at = end + 1;
    }
}

}  // namespace portivo
