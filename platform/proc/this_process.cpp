#include "platform/proc/this_process.h"

#include <algorithm>
#include <sched.h>
#include <unistd.h>

namespace portivo {

long ProcessId() { return static_cast<long>(::getpid()); }

int ProcessorCount() {
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
    return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace portivo
