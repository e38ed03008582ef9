#include "platform/system_info.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace quillpost {

std::optional<Guid> NewGuid() {
    std::array<unsigned char, 16> bytes{};
    // From the kernel's generator, which OpenSSL's draws from too: a message
    // written or sent in the clear then never pays for starting OpenSSL.
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        filled += static_cast<std::size_t>(got);
    }
    // Version 4 and the RFC 4122 variant, as the system's own GUIDs carry them.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    Guid guid;
    guid.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                 (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    guid.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.data4.data(), bytes.data() + 8, 8);
    return guid;
}

std::uint32_t TickCount() {
    timespec now{};
    // Time asleep counts, as it does in the system's own tick count.
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(milliseconds);
}

std::optional<LocalTime> ToLocalTime(std::time_t when) {
    LocalTime local;
    if (!localtime_r(&when, &local.fields)) return std::nullopt;
    local.offsetSeconds = local.fields.tm_gmtoff;
    return local;
}

std::optional<std::string> ComputerName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
    std::string name(buffer);
    name = name.substr(0, name.find('.'));
    if (name.size() > 15) name.resize(15);
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace quillpost
