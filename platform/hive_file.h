#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/result.h"
#include "platform/settings_hive.h"

namespace quillpost {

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
class HiveFile final : public SettingsKeys {
public:
    // Why a hive file was not opened.
    enum class OpenFailure {
        Unreadable,  // it exists but cannot be read
        Untrusted,   // see CheckFileTrusted; the text says why and what to do
    };

    // An empty hive that Save writes to path.
    explicit HiveFile(std::string path);

    // The hive stored at path: empty when the file does not exist; a failure
    // when it exists but cannot be read or may not be trusted, so that a save
    // does not replace it.
    static Result<HiveFile, OpenFailure> Open(const std::string& path);
    static HiveFile Parse(std::string path, std::string_view text);

    const std::string& Path() const { return path_; }

    // A key exists when it or one of its subkeys was created; parents need no
    // section of their own.
    bool HasKey(std::string_view key) const override;
    // Creates the key; an empty key is kept in the file as a bare section.
    void CreateKey(std::string_view key) override;
    const HiveValue* Find(std::string_view key, std::string_view name) const;
    std::optional<HiveValue> Value(std::string_view key, std::string_view name) const override;
    // Sets a value, creating its key; a value set again keeps its place.
    void Set(std::string_view key, std::string_view name, HiveValue value) override;
    bool Remove(std::string_view key, std::string_view name);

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
    const std::vector<Key>& Keys() const { return keys_; }

private:
    std::optional<size_t> FindKey(std::string_view key) const;
    size_t CreateOneKey(std::string_view key);

    std::string path_;
    std::vector<Key> keys_;  // in the order they were created
    // Lower-case key paths and, per key, lower-case value names to their places,
    // so that a file with many values is read in linear time.
    std::unordered_map<std::string, size_t> keyPlaces_;
    std::vector<std::unordered_map<std::string, size_t>> valuePlaces_;
};

// $XDG_CONFIG_HOME/Quillpost/settings.reg (~/.config when that is unset or not
// absolute); nullopt when no home folder is known.
std::optional<std::string> DefaultHivePath();

}  // namespace quillpost
