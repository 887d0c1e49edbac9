#pragma once
// A zip archive as an MS-DOS archiver wrote one: stored entries, names in
// code page 437 bytes without the UTF-8 flag, "made by" MS-DOS, DOS file
// attributes. No archiver on this system writes that any more.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace portivo::testing {

inline std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// entries: (name, bytes); a name that ends with "/" is a directory.
inline std::string DosZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    auto put16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    const unsigned dosTime = (10u << 11) | (30u << 5);          // 10:30:00
    const unsigned dosDate = ((1994u - 1980u) << 9) | (3u << 5) | 15u;  // 1994-03-15
    std::string out, central;
    for (const auto& [name, data] : entries) {
        bool dir = !name.empty() && name.back() == '/';
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        std::uint32_t crc = Crc32(data);
        auto size = static_cast<std::uint32_t>(data.size());
        put32(out, 0x04034b50);
        put16(out, 10);  // version needed: 1.0
        put16(out, 0);   // flags: no UTF-8 names
        put16(out, 0);   // stored
        put16(out, dosTime);
        put16(out, dosDate);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<unsigned>(name.size()));
        put16(out, 0);
        out += name;
        out += data;

        put32(central, 0x02014b50);
        put16(central, 0x0014);  // made by: MS-DOS (high byte 0), version 2.0
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, dosTime);
        put16(central, dosDate);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<unsigned>(name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, dir ? 0x10 : 0x20);  // DOS: directory, or archive bit
        put32(central, offset);
        central += name;
    }
    std::uint32_t cdOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

}  // namespace portivo::testing
