#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillpost {

// Value types, numbered as the registry numbers them.
enum class HiveType : uint32_t { None = 0, Text = 1, Binary = 3, Number = 4 };

// A value as the registry holds it: a type and raw data. Text data ends with
// its zero byte; a number is 4 bytes, low byte first.
struct HiveValue {
    uint32_t type = static_cast<uint32_t>(HiveType::None);
    std::string data;

    bool operator==(const HiveValue&) const = default;
};

// The current user's part of the registry as a text file in REGEDIT4 syntax:
//   [HKEY_CURRENT_USER\Software\Quillpost\Options]
//   "MailFrom"="a \"quoted\" name"
//   "MailType"=dword:00000000
//   "AuthPass"=hex:01,9a,...
// Key paths are given without the hive root ("Software\Quillpost\Options").
// Key and value names compare without regard to ASCII letter case, as in the
// registry, and keep the case they were first written with.
//
// Reading is forgiving: what cannot be parsed is skipped, so a damaged file
// yields every value that can still be read (a number or hex data on a last line
// without its line end counts as cut). Changes stay in memory until Save
// writes the whole file atomically with mode 0600.
class HiveFile {
public:
    // An empty hive that Save writes to path.
    explicit HiveFile(std::string path);

    // The hive stored at path: empty when the file does not exist; nullopt when
    // it exists but cannot be read, so that a save does not replace it.
    static std::optional<HiveFile> Open(const std::string& path);
    static HiveFile Parse(std::string path, std::string_view text);

    const std::string& path() const { return path_; }

    // A key exists when it or one of its subkeys was created; parents need no
    // section of their own.
    bool HasKey(std::string_view key) const;
    // Creates the key; an empty key is kept in the file as a bare section.
    void CreateKey(std::string_view key);
    const HiveValue* Find(std::string_view key, std::string_view name) const;
    // Sets a value, creating its key; a value set again keeps its place.
    void Set(std::string_view key, std::string_view name, HiveValue value);
    bool Remove(std::string_view key, std::string_view name);

    // Reads as the registry reads into a 4-byte number: the stored type is not
    // checked; nullopt when the value is absent or its data is not 4 bytes.
    std::optional<uint32_t> ReadNumber(std::string_view key, std::string_view name) const;
    // The data up to its first zero byte, whatever the type; nullopt when absent.
    std::optional<std::string> ReadText(std::string_view key, std::string_view name) const;
    void WriteNumber(std::string_view key, std::string_view name, uint32_t number);
    // A REG_SZ value: the text and its terminating zero byte.
    void WriteText(std::string_view key, std::string_view name, std::string_view text);
    void WriteBinary(std::string_view key, std::string_view name, std::string_view bytes);

    std::string Serialize() const;
    // Writes the whole hive: the folder is created (mode 0700) when missing.
    bool Save() const;

    // Reads the hive at path, lets change alter it and saves it, while no other
    // Update of this process runs, so that writers on several threads never drop
    // each other's values. Nothing is saved when the file cannot be read or
    // change returns false. Returns whether the hive was saved.
    static bool Update(const std::string& path, const std::function<bool(HiveFile&)>& change);

    struct Entry {
        std::string name;
        HiveValue value;
    };
    struct Key {
        std::string path;
        std::vector<Entry> values;
    };
    const std::vector<Key>& keys() const { return keys_; }

private:
    std::optional<size_t> FindKey(std::string_view key) const;
    size_t CreateOneKey(std::string_view key);

    std::string path_;
    std::vector<Key> keys_;  // in the order they were created
    // Lower-case key paths and, per key, lower-case value names to their places,
    // so that a file with many values is read in linear time.
    std::unordered_map<std::string, size_t> key_places_;
    std::vector<std::unordered_map<std::string, size_t>> value_places_;
};

// $XDG_CONFIG_HOME/Quillpost/settings.reg (~/.config when that is unset or not
// absolute); nullopt when no home folder is known.
std::optional<std::string> DefaultHivePath();

}  // namespace quillpost
