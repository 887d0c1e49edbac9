#include "convert/shard.h"

namespace portivo {

std::uint64_t Fnv1a64(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

int ShardOf(const std::string& targetName, int n) {
    return n <= 1 ? 0 : static_cast<int>(Fnv1a64(targetName) % static_cast<std::uint64_t>(n));
}

}  // namespace portivo
