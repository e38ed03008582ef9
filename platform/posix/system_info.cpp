#include "platform/system_info.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace quillpost {

bool SystemRandomBytes(unsigned char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        // getrandom may deliver fewer bytes than asked for, so the loop continues behind those
        // already filled.
        const ssize_t got = getrandom(buffer + filled, size - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

std::uint32_t TickCount() {
    timespec now{};
    // Time asleep counts, as it does in the system's own tick count.
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto milliseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(milliseconds);
}

std::optional<LocalTime> ToLocalTime(std::time_t when) {
    LocalTime local;
    if (!localtime_r(&when, &local.fields)) return std::nullopt;
    local.offsetSeconds = local.fields.tm_gmtoff;
    return local;
}

LocalTime ToUniversalTime(std::time_t when) {
    LocalTime utc;
    gmtime_r(&when, &utc.fields);
    return utc;
}

std::optional<std::string> ComputerName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
    std::string name(buffer);
    // Keeps the part before the first dot: "mail.example.org" gives "mail". Without a dot, find
    // returns npos and the whole name stays.
    name = name.substr(0, name.find('.'));
    if (name.size() > 15) name.resize(15);
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace quillpost
