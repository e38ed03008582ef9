#include "platform/secret_protection.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quillpost {
namespace {

// --- Secret Service ---------------------------------------------------------

constexpr const char* kPurposeAttribute = "purpose";
constexpr const char* kPurpose = "settings-passwords";

const SecretSchema* KeySchema() {
    static const SecretSchema schema = {
        "org.quillpost.ProtectionKey",
        SECRET_SCHEMA_NONE,
        {{kPurposeAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// unique_ptr does not call its deleter for null, so a call that set no error needs no check.
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
// secret_password_free also clears the text before it frees the memory.
struct SecretTextDeleter {
    void operator()(gchar* text) const { secret_password_free(text); }
};
using GCancellableRef = std::unique_ptr<GCancellable, GObjectDeleter>;

// Cancels a libsecret call that runs longer than the deadline, when one is
// given. The watch thread holds its own references, so it never touches this
// object.
class Deadline {
public:
    explicit Deadline(std::optional<std::chrono::milliseconds> timeout) : cancellable_(g_cancellable_new()) {
        // Without a timeout no thread starts, and nothing here cancels the call.
        if (!timeout) return;
        auto shared = std::make_shared<Wake>();
        wake_ = shared;
        GCancellableRef cancellable(static_cast<GCancellable*>(g_object_ref(cancellable_.get())));
        watch_ = std::jthread([shared, cancellable = std::move(cancellable), timeout = *timeout](std::stop_token stop) {
            std::unique_lock lock(shared->mutex);
            // The predicate stays false, so only the timeout or a stop request ends the wait, not
            // a spurious wake-up.
            shared->condition.wait_for(lock, stop, timeout, [] { return false; });
            // A stop request means that the Deadline is going away because the call is over, so
            // there is nothing to cancel.
            if (!stop.stop_requested()) g_cancellable_cancel(cancellable.get());
        });
    }
    ~Deadline() {
        if (!watch_.joinable()) return;
        // The stop request wakes the wait at once, so a quick call does not have to sit out the
        // deadline.
        watch_.request_stop();
        watch_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* Cancellable() const { return cancellable_.get(); }

private:
    struct Wake {
        std::mutex mutex;
        std::condition_variable_any condition;
    };
    GCancellableRef cancellable_;
    std::shared_ptr<Wake> wake_;
    std::jthread watch_;
};

// Writes the high half of each byte first: 0x1f becomes "1f", which FromHex reads back as 1 * 16 +
// 15 = 31.
std::string ToHex(const ProtectionKey& key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : key) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

// Accepts just what ToHex writes: upper-case digits or any other length give nothing.
std::optional<ProtectionKey> FromHex(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // Checked before the loop, which reads two digits for each key byte and would otherwise run
    // past a short text.
    if (hex.size() != 2 * ProtectionKey().size()) return std::nullopt;
    ProtectionKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = digit(hex[2 * i]);
        const int low = digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return key;
}

}  // namespace

// --- SecretServiceKeyStore --------------------------------------------------

SecretServiceKeyStore::SecretServiceKeyStore(std::optional<std::chrono::milliseconds> deadline) : deadline_(deadline) {}

ProtectionKeyStore::Lookup SecretServiceKeyStore::Find() {
    if (failed_) return {};
    Deadline deadline(deadline_);
    GError* rawError = nullptr;
    const std::unique_ptr<gchar, SecretTextDeleter> secret(secret_password_lookup_sync(
        KeySchema(), deadline.Cancellable(), &rawError, kPurposeAttribute, kPurpose, nullptr));
    std::unique_ptr<GError, GErrorDeleter> error(rawError);
    if (error) {
        failed_ = true;
        return {};
    }
    if (!secret) return {Status::Absent, {}};
    const auto key = FromHex(secret.get());
    // An item that is not a key is replaced by the next Store.
    if (!key) return {Status::Absent, {}};
    return {Status::Found, *key};
}

bool SecretServiceKeyStore::Store(const ProtectionKey& key) {
    if (failed_) return false;
    Deadline deadline(deadline_);
    std::string hex = ToHex(key);
    GError* rawError = nullptr;
    const gboolean stored = secret_password_store_sync(
        KeySchema(), SECRET_COLLECTION_DEFAULT, "Quillpost password protection key", hex.c_str(),
        deadline.Cancellable(), &rawError, kPurposeAttribute, kPurpose, nullptr);
    std::unique_ptr<GError, GErrorDeleter> error(rawError);
    OPENSSL_cleanse(hex.data(), hex.size());
    if (!stored || error) {
        failed_ = true;
        return false;
    }
    return true;
}

bool SecretServiceKeyStore::Clear() {
    if (failed_) return false;
    Deadline deadline(deadline_);
    GError* rawError = nullptr;
    secret_password_clear_sync(KeySchema(), deadline.Cancellable(), &rawError, kPurposeAttribute, kPurpose, nullptr);
    std::unique_ptr<GError, GErrorDeleter> error(rawError);
    return !error;
}

std::shared_ptr<SecretProtector> SecretProtector::ForCurrentUser() {
    std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
    // The Secret Service goes in first and the key file after it; without a DefaultKeyFilePath the
    // Secret Service is the only store.
    stores.push_back(std::make_unique<SecretServiceKeyStore>());
    if (const auto path = DefaultKeyFilePath()) stores.push_back(std::make_unique<KeyFileStore>(*path));
    return std::make_shared<SecretProtector>(std::move(stores));
}

}  // namespace quillpost
