#pragma once
// Bytes as lower-case hexadecimal, for the records that keep names which
// are not UTF-8.
#include <string>

namespace portivo {

std::string HexOf(const std::string& bytes);
// False, with bytes unchanged, when hex is not an even run of 0-9a-f.
[[nodiscard]] bool BytesOfHex(const std::string& hex, std::string& bytes);

}  // namespace portivo
