#include "platform/settings_hive.h"

#include <algorithm>

namespace quillpost {

std::string EncodeLittleEndian(std::uint64_t value, std::size_t width) {
    std::string bytes(width, '\0');
    for (std::size_t i = 0; i < width && i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::uint64_t DecodeLittleEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = std::min<std::size_t>(bytes.size(), 8); i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

std::optional<uint32_t> SettingsKeys::ReadNumber(std::string_view key, std::string_view name) const {
    const std::optional<HiveValue> value = Value(key, name);
    if (!value || value->data.size() != 4) return std::nullopt;
    return static_cast<uint32_t>(DecodeLittleEndian(value->data));
}

std::optional<std::string> SettingsKeys::ReadText(std::string_view key, std::string_view name) const {
    std::optional<HiveValue> value = Value(key, name);
    if (!value) return std::nullopt;
    // Without a zero byte find gives npos, and min then keeps the whole data.
    value->data.resize(std::min(value->data.size(), value->data.find('\0')));
    return std::move(value->data);
}

void SettingsKeys::WriteNumber(std::string_view key, std::string_view name, uint32_t number) {
    Set(key, name, HiveValue{static_cast<uint32_t>(HiveType::Number), EncodeLittleEndian(number, 4)});
}

void SettingsKeys::WriteText(std::string_view key, std::string_view name, std::string_view text) {
    std::string data(text);
    data.push_back('\0');
    Set(key, name, HiveValue{static_cast<uint32_t>(HiveType::Text), std::move(data)});
}

void SettingsKeys::WriteBinary(std::string_view key, std::string_view name, std::string_view bytes) {
    Set(key, name, HiveValue{static_cast<uint32_t>(HiveType::Binary), std::string(bytes)});
}

}  // namespace quillpost
