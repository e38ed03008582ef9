/*
 * Converts numbers, texts and raw bytes to typed hive values and back, on top of the virtual Value
 * and Set that a concrete store supplies. Reads judge only the data and never the stored type,
 * while writes record both.
 */
#include "platform/settings_hive.h"

#include <algorithm>

namespace quillpost {

std::optional<uint32_t> SettingsKeys::ReadNumber(std::string_view key, std::string_view name) const {
    const std::optional<HiveValue> value = Value(key, name);
    if (!value || value->data.size() != 4) return std::nullopt;
    uint32_t number = 0;
    // Goes from the last byte to the first, so 2C 01 00 00 becomes 0x12C, which is 300. The cast
    // keeps a byte of 0x80 or more from sign-extending over the higher bits.
    for (size_t i = 4; i-- > 0;) number = number << 8 | static_cast<unsigned char>(value->data[i]);
    return number;
}

std::optional<std::string> SettingsKeys::ReadText(std::string_view key, std::string_view name) const {
    std::optional<HiveValue> value = Value(key, name);
    if (!value) return std::nullopt;
    // Without a zero byte find gives npos, and min then keeps the whole data.
    value->data.resize(std::min(value->data.size(), value->data.find('\0')));
    return std::move(value->data);
}

void SettingsKeys::WriteNumber(std::string_view key, std::string_view name, uint32_t number) {
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((number >> (8 * i)) & 0xff);
    Set(key, name, HiveValue{static_cast<uint32_t>(HiveType::Number), std::move(data)});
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
