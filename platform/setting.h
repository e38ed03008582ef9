#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/settings_hive.h"

namespace quillpost {

// How a setting is kept in the hive, and which kind of control edits it.
enum class SettingKind {
    Flag,    // bool: a DWORD, written 1 or 0; any nonzero stored number reads as set
    Number,  // integer: a DWORD, optionally with a range
    Choice,  // enumeration: a DWORD holding its number, kept whatever it is
    Text,    // std::string: REG_SZ
    Wide,    // 64-bit number: REG_BINARY of exactly 8 bytes, low byte first
};

template <typename Member>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
    using RecordType = Record;
    using ValueType = Value;
};

// One stored value of a record: its name in the hive, the member it is read into
// and written from, its range and the window control that edits it. The
// default is the member's initialiser, so it too is written once.
template <typename Record>
struct Setting {
    std::string_view name;
    SettingKind kind = SettingKind::Number;
    // The window that edits it, as the table that holds it numbers its windows
    // (0: none), and the id of its control there.
    int window = 0;
    int control = 0;
    // Number: a value typed in or used is taken as the nearest end of the range;
    // lowest > highest means no range beyond what the member holds.
    std::int64_t lowest = 1;
    std::int64_t highest = 0;
    // Number: a stored value outside the range reads as the default.
    bool outsideReadsAsDefault = false;
    std::int64_t (*number)(const Record&) = nullptr;  // all kinds but Text
    void (*setNumber)(Record&, std::int64_t) = nullptr;
    std::string Record::*text = nullptr;  // Text

    constexpr bool HasRange() const { return lowest <= highest; }
    constexpr Setting EditedIn(int editingWindow, int controlId) const {
        Setting edited = *this;
        edited.window = editingWindow;
        edited.control = controlId;
        return edited;
    }
    constexpr Setting Within(std::int64_t low, std::int64_t high) const {
        Setting ranged = *this;
        ranged.lowest = low;
        ranged.highest = high;
        return ranged;
    }
    // Within the range, and a stored value outside it reads as the default.
    constexpr Setting OneOf(std::int64_t low, std::int64_t high) const {
        Setting ranged = Within(low, high);
        ranged.outsideReadsAsDefault = true;
        return ranged;
    }
    constexpr std::int64_t Clamp(std::int64_t value) const {
        return HasRange() ? std::clamp(value, lowest, highest) : value;
    }

    // Reads the stored value over the member; false, leaving it, when the value
    // is absent or its data has the wrong size.
    bool Read(const SettingsKeys& hive, std::string_view key, Record& record) const {
        switch (kind) {
            case SettingKind::Text:
                if (auto stored = hive.ReadText(key, name)) {
                    record.*text = std::move(*stored);
                    return true;
                }
                return false;
            case SettingKind::Wide: {
                const std::optional<HiveValue> stored = hive.Value(key, name);
                if (!stored || stored->data.size() != 8) return false;
                setNumber(record, static_cast<std::int64_t>(DecodeLittleEndian(stored->data)));
                return true;
            }
            case SettingKind::Flag:
            case SettingKind::Number:
            case SettingKind::Choice: break;
        }
        const std::optional<std::uint32_t> stored = hive.ReadNumber(key, name);
        if (!stored) return false;
        if (kind == SettingKind::Flag) {
            setNumber(record, *stored != 0 ? 1 : 0);
        } else if (const std::int64_t value = StoredAsMember(*stored); outsideReadsAsDefault && Clamp(value) != value) {
            Reset(record);
        } else {
            setNumber(record, value);
        }
        return true;
    }

    void Write(SettingsKeys& hive, std::string_view key, const Record& record) const {
        switch (kind) {
            case SettingKind::Text: hive.WriteText(key, name, record.*text); return;
            case SettingKind::Wide:
                hive.WriteBinary(key, name, EncodeLittleEndian(static_cast<std::uint64_t>(number(record)), 8));
                return;
            case SettingKind::Flag:
            case SettingKind::Number:
            case SettingKind::Choice: hive.WriteNumber(key, name, static_cast<std::uint32_t>(number(record))); return;
        }
    }

    // Back to the member's default.
    void Reset(Record& record) const {
        const Record fresh{};
        if (kind == SettingKind::Text) {
            record.*text = fresh.*text;
        } else {
            setNumber(record, number(fresh));
        }
    }

    // A DWORD as the member reads it: a signed member takes it as a 32-bit signed number.
    constexpr std::int64_t StoredAsMember(std::uint32_t stored) const {
        return signedNumber ? static_cast<std::int64_t>(static_cast<std::int32_t>(stored)) : stored;
    }

    bool signedNumber = true;
};

// The setting of the member, its kind following the member's type.
template <auto Member>
constexpr Setting<typename MemberOf<decltype(Member)>::RecordType> StoredSetting(std::string_view name) {
    using Record = typename MemberOf<decltype(Member)>::RecordType;
    using Value = typename MemberOf<decltype(Member)>::ValueType;
    Setting<Record> setting;
    setting.name = name;
    if constexpr (std::is_same_v<Value, std::string>) {
        setting.kind = SettingKind::Text;
        setting.text = Member;
    } else {
        if constexpr (std::is_same_v<Value, bool>) {
            setting.kind = SettingKind::Flag;
        } else if constexpr (std::is_enum_v<Value>) {
            static_assert(sizeof(Value) == 4, "a stored enumeration is a DWORD");
            setting.kind = SettingKind::Choice;
        } else if constexpr (sizeof(Value) == 8) {
            setting.kind = SettingKind::Wide;
        } else {
            static_assert(std::is_integral_v<Value> && sizeof(Value) == 4, "a stored number is a DWORD");
            setting.kind = SettingKind::Number;
        }
        if constexpr (std::is_enum_v<Value>) {
            setting.signedNumber = std::is_signed_v<std::underlying_type_t<Value>>;
        } else {
            setting.signedNumber = std::is_signed_v<Value>;
        }
        setting.number = [](const Record& record) { return static_cast<std::int64_t>(record.*Member); };
        setting.setNumber = [](Record& record, std::int64_t value) {
            if constexpr (std::is_same_v<Value, bool>) {
                record.*Member = value != 0;
            } else if constexpr (std::is_enum_v<Value>) {
                record.*Member = static_cast<Value>(static_cast<std::underlying_type_t<Value>>(value));
            } else {
                record.*Member = static_cast<Value>(value);
            }
        };
    }
    return setting;
}

// Reads every setting of the table that is stored; returns whether all were.
template <typename Record>
bool ReadSettings(std::span<const Setting<Record>> settings, const SettingsKeys& hive, std::string_view key,
                  Record& record) {
    bool all = true;
    for (const Setting<Record>& setting : settings) all = setting.Read(hive, key, record) && all;
    return all;
}

template <typename Record>
void WriteSettings(std::span<const Setting<Record>> settings, SettingsKeys& hive, std::string_view key,
                   const Record& record) {
    for (const Setting<Record>& setting : settings) setting.Write(hive, key, record);
}

}  // namespace quillpost
