#include "platform/win32/registry.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/win32/wide.h"

namespace quillpost {

RegistryKey RegistryKey::Open(HKEY parent, std::string_view path, REGSAM access) {
    // A null parent is what get() gives for a key that is not open, so a failed parent leads to a
    // failed child.
    if (!parent) return {};
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, Widen(path).c_str(), 0, access, &key) != ERROR_SUCCESS) return {};
    return RegistryKey(key);
}

RegistryKey RegistryKey::Create(HKEY parent, std::string_view path, REGSAM access) {
    if (!parent) return {};
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, Widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return {};
    }
    return RegistryKey(key);
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        if (key_) RegCloseKey(key_);
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

RegistryKey::~RegistryKey() {
    if (key_) RegCloseKey(key_);
}

std::optional<RegistryKey::Data> RegistryKey::Query(std::string_view name) const {
    if (!key_) return std::nullopt;
    const std::wstring wideName = Widen(name);
    // The value may grow between the size query and the read: ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        Data data{type, std::string(size, '\0')};
        const LONG result =
            RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.bytes.data()), &size);
        if (result == ERROR_MORE_DATA) continue;
        if (result != ERROR_SUCCESS) return std::nullopt;
        data.type = type;
        data.bytes.resize(size);
        return data;
    }
    return std::nullopt;
}

std::optional<std::string> RegistryKey::QueryText(std::string_view name) const {
    std::optional<Data> data = Query(name);
    if (!data) return std::nullopt;
    if (IsRegistryTextType(data->type)) return RegistryTextToUtf8(data->bytes);
    // Without a zero, find gives npos, the largest value, and min keeps the whole length.
    data->bytes.resize(std::min(data->bytes.size(), data->bytes.find('\0')));
    return std::move(data->bytes);
}

bool RegistryKey::Set(std::string_view name, DWORD type, std::string_view bytes) const {
    if (!key_) return false;
    return RegSetValueExW(key_, Widen(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool RegistryKey::SetText(std::string_view name, std::string_view text) const {
    const std::wstring wide = Widen(text);
    // The registry counts bytes and wants the final zero included: "ab" is stored as (2 + 1) * 2 =
    // 6 bytes.
    const std::string_view bytes(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
    return Set(name, REG_SZ, bytes);
}

// Callers count index up from 0 until nothing comes back. Any failure looks the same as the end,
// and adding or deleting subkeys meanwhile can shift the order.
std::optional<std::string> RegistryKey::SubkeyName(DWORD index) const {
    if (!key_) return std::nullopt;
    // Key names are at most 255 characters.
    wchar_t name[256];
    // Counts characters: going in, the room with the final zero; coming out, the name's length
    // without it.
    DWORD size = static_cast<DWORD>(std::size(name));
    if (RegEnumKeyExW(key_, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return Narrow(std::wstring_view(name, size));
}

bool IsRegistryTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Stored text need not end in a zero or have an even length. Five bytes give two characters and
// the odd byte is dropped; of a REG_MULTI_SZ only the first string is left.
std::string RegistryTextToUtf8(std::string_view bytes) {
    std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
    // Copied instead of cast, because the bytes need not be aligned for wchar_t.
    std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    wide.resize(std::min(wide.size(), wide.find(L'\0')));
    return Narrow(wide);
}

}  // namespace quillpost
