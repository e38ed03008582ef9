#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillpost {

// Value types, numbered as the registry numbers them.
enum class HiveType : uint32_t { None = 0, Text = 1, Binary = 3, Number = 4 };

// A value as the registry holds it: a type and raw data. Text data is UTF-8
// and ends with its zero byte; a number is 4 bytes, low byte first.
struct HiveValue {
    uint32_t type = static_cast<uint32_t>(HiveType::None);
    std::string data;

    bool operator==(const HiveValue&) const = default;
};

// A number's bytes as the registry keeps them, low byte first: the first width
// bytes of value, and the value of up to 8 bytes.
std::string EncodeLittleEndian(std::uint64_t value, std::size_t width);
std::uint64_t DecodeLittleEndian(std::string_view bytes);

// Keys and values of the user's settings, addressed as in the registry: key
// paths below the hive's root ("Software\Quillpost\Options"), names without
// regard to letter case.
class SettingsKeys {
public:
    virtual ~SettingsKeys() = default;

    // A key exists when it or one of its subkeys was created.
    virtual bool HasKey(std::string_view key) const = 0;
    virtual std::optional<HiveValue> Value(std::string_view key, std::string_view name) const = 0;
    virtual void CreateKey(std::string_view key) = 0;
    // Sets a value, creating its key.
    virtual void Set(std::string_view key, std::string_view name, HiveValue value) = 0;

    // Reads as the registry reads into a 4-byte number: the stored type is not
    // checked; nullopt when the value is absent or its data is not 4 bytes.
    std::optional<uint32_t> ReadNumber(std::string_view key, std::string_view name) const;
    // The data up to its first zero byte, whatever the type; nullopt when absent.
    std::optional<std::string> ReadText(std::string_view key, std::string_view name) const;
    void WriteNumber(std::string_view key, std::string_view name, uint32_t number);
    // A REG_SZ value: the text and its terminating zero byte.
    void WriteText(std::string_view key, std::string_view name, std::string_view text);
    void WriteBinary(std::string_view key, std::string_view name, std::string_view bytes);

protected:
    SettingsKeys() = default;
    SettingsKeys(const SettingsKeys&) = default;
    SettingsKeys(SettingsKeys&&) = default;
    SettingsKeys& operator=(const SettingsKeys&) = default;
    SettingsKeys& operator=(SettingsKeys&&) = default;
};

// Where the user's settings live. On POSIX the location is the path of a hive
// file (see HiveFile); on Windows it names the registry key that stands for
// the root, "HKEY_CURRENT_USER" or a key below it ("HKEY_CURRENT_USER\Software\x").
// An empty location stores nothing.
class SettingsHive {
public:
    explicit SettingsHive(std::string location) : location_(std::move(location)) {}

    // The current user's settings; empty when none can be kept (no home folder).
    static std::string DefaultLocation();

    const std::string& Location() const { return location_; }

    // Why the stored settings are refused (they may not be trusted, see
    // CheckFileTrusted) and what to do, for the user; empty when they are not.
    std::string Refusal() const;

    // Removes what writes killed midway left behind (see RemoveLeftoverUniqueFiles).
    void RemoveLeftovers() const;

    // Lets read look at the settings; false when they cannot be read (nothing
    // stored is then readable either).
    bool Read(const std::function<void(const SettingsKeys&)>& read) const;
    // Lets change alter the settings and stores what it did, while no other
    // Update of this process runs, so that writers on several threads never drop
    // each other's values. Nothing is stored when the settings cannot be read or
    // change returns false. Returns whether every change was stored.
    bool Update(const std::function<bool(SettingsKeys&)>& change) const;

private:
    std::string location_;
};

}  // namespace quillpost
