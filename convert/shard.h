#pragma once
// Which of N runs converts an archive: the 64-bit FNV-1a hash of its target
// name's bytes, modulo N. Other tools can compute the same split.
#include <cstdint>
#include <string>

namespace portivo {

// This run is shard k (0 .. n-1) of n.
struct Shard {
    int k = 0;
    int n = 1;
};

std::uint64_t Fnv1a64(const std::string& bytes);

// The shard, 0 .. n-1, of a target name (base name and new extension).
int ShardOf(const std::string& targetName, int n);

}  // namespace portivo
