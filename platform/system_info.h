#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace quillpost {

// A globally unique identifier in the usual four fields.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// A new random (version 4) GUID from the system's secure random source;
// nothing when the source gives no bytes.
std::optional<Guid> NewGuid();

// Fills the buffer from the system's secure random source, which OpenSSL's
// draws from too: a message written or sent in the clear never starts OpenSSL.
bool SystemRandomBytes(unsigned char* buffer, std::size_t size);

// Milliseconds since the system started, wrapping at 32 bits.
std::uint32_t TickCount();

// A moment in local time with the offset from UTC in force at that moment.
struct LocalTime {
    std::tm fields{};
    long offsetSeconds = 0;  // positive east of UTC
};

// The moment in the process's time zone (TZ); nothing when it cannot be converted.
std::optional<LocalTime> ToLocalTime(std::time_t when);

// The moment in UTC, with an offset of 0.
LocalTime ToUniversalTime(std::time_t when);

// The computer's name: the host name up to its first dot, at most 15
// characters, in its own letter case; nothing when the system gives none.
std::optional<std::string> ComputerName();

}  // namespace quillpost
