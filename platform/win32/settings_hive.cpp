#include "platform/settings_hive.h"

#include <mutex>

#include "platform/text.h"
#include "platform/win32/registry.h"

namespace quillpost {
namespace {

constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";

// The keys below one root key, read and written in place. Texts are stored as
// REG_SZ in UTF-16 and read back as UTF-8 with their zero byte.
class RegistrySettings final : public SettingsKeys {
public:
    explicit RegistrySettings(HKEY root) : root_(root) {}

    bool HasKey(std::string_view key) const override { return RegistryKey::Open(root_, key, KEY_QUERY_VALUE).IsOpen(); }

    std::optional<HiveValue> Value(std::string_view key, std::string_view name) const override {
        const RegistryKey opened = RegistryKey::Open(root_, key, KEY_QUERY_VALUE);
        std::optional<RegistryKey::Data> data = opened.Query(name);
        if (!data) return std::nullopt;
        if (IsRegistryTextType(data->type)) {
            std::string text = RegistryTextToUtf8(data->bytes);
            // HiveValue text carries its final zero, which RegistryTextToUtf8 has cut off; Set
            // cuts it off again before storing.
            text.push_back('\0');
            return HiveValue{static_cast<uint32_t>(data->type), std::move(text)};
        }
        return HiveValue{static_cast<uint32_t>(data->type), std::move(data->bytes)};
    }

    void CreateKey(std::string_view key) override {
        if (!RegistryKey::Create(root_, key, KEY_SET_VALUE).IsOpen()) failed_ = true;
    }

    void Set(std::string_view key, std::string_view name, HiveValue value) override {
        // Create also opens an existing key, so a value can be set without calling CreateKey
        // first.
        const RegistryKey opened = RegistryKey::Create(root_, key, KEY_SET_VALUE);
        const bool stored = IsRegistryTextType(value.type)
                                ? opened.SetText(name, std::string_view(value.data).substr(0, value.data.find('\0')))
                                : opened.Set(name, value.type, value.data);
        if (!stored) failed_ = true;
    }

    bool Failed() const { return failed_; }

private:
    HKEY root_;
    // CreateKey and Set return nothing, so a failure is remembered here; later successes do not
    // clear it.
    bool failed_ = false;
};

// The path below HKEY_CURRENT_USER that a location names: empty for the hive
// itself; nothing for a location outside it.
std::optional<std::string_view> PathBelowCurrentUser(std::string_view location) {
    if (!StartsWithIgnoringCase(location, kCurrentUser)) return std::nullopt;
    std::string_view rest = location.substr(kCurrentUser.size());
    if (rest.empty()) return rest;
    // "HKEY_CURRENT_USER\Software" gives "Software", while "HKEY_CURRENT_USERS" only shares the
    // beginning and is refused. The result points into location, which must outlive it.
    if (rest.front() != '\\') return std::nullopt;
    return rest.substr(1);
}

}  // namespace

std::string SettingsHive::DefaultLocation() { return std::string(kCurrentUser); }

// The user's own registry hive: no other user can plant or change it.
std::string SettingsHive::Refusal() const { return {}; }

// The registry writes in place: nothing is left behind.
void SettingsHive::RemoveLeftovers() const {}

bool SettingsHive::Read(const std::function<void(const SettingsKeys&)>& read) const {
    const std::optional<std::string_view> below = PathBelowCurrentUser(location_);
    if (!below) return false;
    // A root that does not exist yet holds no values.
    RegistryKey root;
    if (!below->empty()) root = RegistryKey::Open(HKEY_CURRENT_USER, *below, KEY_READ);
    // A root that did not open gives a null handle, under which each key counts as missing. The
    // return value only tells whether the location was valid.
    read(RegistrySettings(below->empty() ? HKEY_CURRENT_USER : root.get()));
    return true;
}

bool SettingsHive::Update(const std::function<bool(SettingsKeys&)>& change) const {
    const std::optional<std::string_view> below = PathBelowCurrentUser(location_);
    if (!below) return false;
    static std::mutex updating;
    const std::lock_guard lock(updating);
    RegistryKey root;
    if (!below->empty()) {
        root = RegistryKey::Create(HKEY_CURRENT_USER, *below, KEY_READ | KEY_WRITE);
        if (!root.IsOpen()) return false;
    }
    RegistrySettings keys(below->empty() ? HKEY_CURRENT_USER : root.get());
    return change(keys) && !keys.Failed();
}

}  // namespace quillpost
