#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillpost {

// An open registry key, closed when destroyed. Paths and names are UTF-8.
class RegistryKey {
public:
    // The key at path below parent; not open when it does not exist or access is refused.
    static RegistryKey Open(HKEY parent, std::string_view path, REGSAM access);
    // Creates the key and its missing parents.
    static RegistryKey Create(HKEY parent, std::string_view path, REGSAM access);

    RegistryKey() = default;
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    bool IsOpen() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

    struct Data {
        DWORD type = REG_NONE;
        std::string bytes;
    };
    // The value's type and raw data, however long; nothing when it cannot be read.
    std::optional<Data> Query(std::string_view name) const;
    // A text value of any text type, converted to UTF-8 up to its first zero;
    // other types give their raw bytes up to their first zero byte.
    std::optional<std::string> QueryText(std::string_view name) const;
    bool Set(std::string_view name, DWORD type, std::string_view bytes) const;
    // A REG_SZ value: the text in UTF-16 with its terminating zero.
    bool SetText(std::string_view name, std::string_view text) const;
    // The name of the subkey at index; nothing past the last one.
    std::optional<std::string> SubkeyName(DWORD index) const;

private:
    explicit RegistryKey(HKEY key) : key_(key) {}
    HKEY key_ = nullptr;
};

// True for the types whose data is UTF-16 text.
bool IsRegistryTextType(DWORD type);
// UTF-16 registry text data as UTF-8, up to its first zero.
std::string RegistryTextToUtf8(std::string_view bytes);

}  // namespace quillpost
