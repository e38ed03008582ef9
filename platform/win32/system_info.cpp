/*
 * Gives the program random bytes, a tick counter, calendar times and the computer's name from
 * Windows. Times go from time_t through FILETIME to SYSTEMTIME and then to std::tm; the way back
 * to seconds serves only to work out the local offset.
 */
#include "platform/system_info.h"

#include <windows.h>
#include <bcrypt.h>

namespace quillpost {
namespace {

// Seconds from 1601 to 1970, the two epochs, and file-time ticks per second.
constexpr std::int64_t kEpochDifference = 11'644'473'600;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::optional<SYSTEMTIME> UtcSystemTime(std::time_t when) {
    // For 0, the start of 1970, this gives 116,444,736,000,000,000 ticks. A time before 1601 turns
    // negative and is refused.
    const std::int64_t ticks = (static_cast<std::int64_t>(when) + kEpochDifference) * kTicksPerSecond;
    if (ticks < 0) return std::nullopt;
    FILETIME file{static_cast<DWORD>(ticks & 0xFFFF'FFFF), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME system{};
    if (!FileTimeToSystemTime(&file, &system)) return std::nullopt;
    return system;
}

// July 2024 becomes year 124 and month 6, as std::tm counts from 1900 and from 0. Weekdays start
// with Sunday as 0 in both. tm_yday and tm_isdst stay 0.
std::tm FieldsOf(const SYSTEMTIME& time) {
    std::tm fields{};
    fields.tm_year = time.wYear - 1900;
    fields.tm_mon = time.wMonth - 1;
    fields.tm_mday = time.wDay;
    fields.tm_hour = time.wHour;
    fields.tm_min = time.wMinute;
    fields.tm_sec = time.wSecond;
    fields.tm_wday = time.wDayOfWeek;
    return fields;
}

std::int64_t SecondsOf(const SYSTEMTIME& time) {
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime);
    return ticks / kTicksPerSecond;
}

}  // namespace

bool SystemRandomBytes(unsigned char* buffer, std::size_t size) {
    return BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

// Wraps to 0 after about 49.7 days, so compare two values by unsigned subtraction.
std::uint32_t TickCount() { return GetTickCount(); }

std::optional<LocalTime> ToLocalTime(std::time_t when) {
    const std::optional<SYSTEMTIME> utc = UtcSystemTime(when);
    if (!utc) return std::nullopt;
    // The zone's rules for that date give the offset then in force, summer time included.
    TIME_ZONE_INFORMATION zone{};
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return std::nullopt;
    SYSTEMTIME local{};
    if (!SystemTimeToTzSpecificLocalTime(&zone, &*utc, &local)) return std::nullopt;
    LocalTime result;
    result.fields = FieldsOf(local);
    // Both clock readings are turned into seconds as if they were UTC, so the difference is the
    // offset: 14:00 local at 12:00 UTC gives 7200, and zones behind UTC give negative values.
    result.offsetSeconds = static_cast<long>(SecondsOf(local) - SecondsOf(*utc));
    return result;
}

LocalTime ToUniversalTime(std::time_t when) {
    LocalTime result;
    if (const std::optional<SYSTEMTIME> utc = UtcSystemTime(when)) result.fields = FieldsOf(*utc);
    return result;
}

std::optional<std::string> ComputerName() {
    char buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer's capacity and comes back as the length without the final null.
    DWORD size = sizeof buffer;
    if (!GetComputerNameA(buffer, &size) || size == 0) return std::nullopt;
    std::string name(buffer, size);
    if (name.size() > 15) name.resize(15);
    return name;
}

}  // namespace quillpost
