#include "platform/system_info.h"

#include <cstring>

namespace quillpost {

std::optional<Guid> NewGuid() {
    std::array<unsigned char, 16> bytes{};
    if (!SystemRandomBytes(bytes.data(), bytes.size())) return std::nullopt;
    // Version 4 and the RFC 4122 variant, as the system's own GUIDs carry them.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    Guid guid;
    guid.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
                 std::uint32_t{bytes[3]};
    guid.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.data4.data(), bytes.data() + 8, 8);
    return guid;
}

}  // namespace quillpost
