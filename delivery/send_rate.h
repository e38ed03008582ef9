#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillpost {

// At most count messages per period, for providers' sending limits: a
// message starts no sooner than period / count after the one before it.
struct SendRate {
    std::uint32_t count = 0;  // 0: no limit
    std::chrono::seconds period{0};

    std::chrono::milliseconds Interval() const;
    bool operator==(const SendRate&) const = default;
};

// "N/minute", "N/hour" or "N/day" (also "N per hour", "N/h", any letter case);
// nothing when the text is none of these or N is not a whole number from 1 on.
std::optional<SendRate> ParseSendRate(std::string_view text);

// "120/hour".
std::string FormatSendRate(const SendRate& rate);

}  // namespace quillpost
