#include "delivery/send_rate.h"

#include <array>
#include <utility>

namespace quillpost {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

}  // namespace

std::chrono::milliseconds SendRate::Interval() const {
    if (count == 0) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(period) / count;
}

std::optional<SendRate> ParseSendRate(std::string_view text) {
    text = Trimmed(text);
    std::size_t digits = 0;
    std::uint64_t count = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        count = count * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        if (count > 1'000'000'000) return std::nullopt;
        ++digits;
    }
    if (digits == 0 || count == 0) return std::nullopt;
    std::string_view rest = Trimmed(text.substr(digits));
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
    } else if (Lowered(rest.substr(0, 4)) == "per ") {
        rest.remove_prefix(4);
    } else {
        return std::nullopt;
    }
    const std::string unit = Lowered(Trimmed(rest));
    static const std::array<std::pair<std::array<const char*, 3>, std::chrono::seconds>, 3> kUnits = {{
        {{"minute", "min", "m"}, std::chrono::minutes(1)},
        {{"hour", "h", "hr"}, std::chrono::hours(1)},
        {{"day", "d", "24h"}, std::chrono::hours(24)},
    }};
    for (const auto& [names, period] : kUnits)
        for (const char* name : names)
            if (unit == name) return SendRate{static_cast<std::uint32_t>(count), period};
    return std::nullopt;
}

std::string FormatSendRate(const SendRate& rate) {
    const char* unit = rate.period == std::chrono::hours(24)  ? "day"
                       : rate.period == std::chrono::hours(1) ? "hour"
                                                              : "minute";
    return std::to_string(rate.count) + "/" + unit;
}

}  // namespace quillpost
