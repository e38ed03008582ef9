#include "platform/secret_protection.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/user_folders.h"

namespace quillpost {
namespace {

constexpr unsigned char kFormatVersion = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// --- Secret Service ---------------------------------------------------------

constexpr const char* kPurposeAttribute = "purpose";
constexpr const char* kPurpose = "settings-passwords";

const SecretSchema* KeySchema() {
    static const SecretSchema schema = {
        "org.quillpost.ProtectionKey",
        SECRET_SCHEMA_NONE,
        {{kPurposeAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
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
        if (!timeout) return;
        auto shared = std::make_shared<Wake>();
        wake_ = shared;
        GCancellableRef cancellable(static_cast<GCancellable*>(g_object_ref(cancellable_.get())));
        watch_ = std::jthread([shared, cancellable = std::move(cancellable), timeout = *timeout](std::stop_token stop) {
            std::unique_lock lock(shared->mutex);
            shared->condition.wait_for(lock, stop, timeout, [] { return false; });
            if (!stop.stop_requested()) g_cancellable_cancel(cancellable.get());
        });
    }
    ~Deadline() {
        if (!watch_.joinable()) return;
        watch_.request_stop();
        watch_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }

private:
    struct Wake {
        std::mutex mutex;
        std::condition_variable_any condition;
    };
    GCancellableRef cancellable_;
    std::shared_ptr<Wake> wake_;
    std::jthread watch_;
};

std::string ToHex(const ProtectionKey& key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : key) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

std::optional<ProtectionKey> FromHex(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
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

// --- AES-256-GCM ------------------------------------------------------------

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

std::optional<std::string> Seal(const ProtectionKey& key, std::string_view text) {
    unsigned char nonce[kNonceSize];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;

    std::string sealed(1 + kNonceSize + text.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    out[0] = kFormatVersion;
    std::copy(nonce, nonce + kNonceSize, out + 1);
    int length = 0;
    int finalLength = 0;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, &kFormatVersion, 1) != 1 ||
        EVP_EncryptUpdate(context.get(), out + 1 + kNonceSize, &length,
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + 1 + kNonceSize + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                            out + 1 + kNonceSize + text.size()) != 1) {
        return std::nullopt;
    }
    return sealed;
}

std::optional<std::string> Open(const ProtectionKey& key, std::string_view sealed) {
    if (sealed.size() < 1 + kNonceSize + kTagSize) return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    if (in[0] != kFormatVersion) return std::nullopt;
    const size_t textSize = sealed.size() - 1 - kNonceSize - kTagSize;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;

    std::string text(textSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(text.data());
    unsigned char tag[kTagSize];
    std::copy(in + 1 + kNonceSize + textSize, in + sealed.size(), tag);
    int length = 0;
    int finalLength = 0;
    const bool opened =
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), in + 1) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, in, 1) == 1 &&
        EVP_DecryptUpdate(context.get(), out, &length, in + 1 + kNonceSize,
                          static_cast<int>(textSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) == 1;
    if (!opened) {
        OPENSSL_cleanse(text.data(), text.size());
        return std::nullopt;
    }
    return text;
}

}  // namespace

// --- SecretServiceKeyStore --------------------------------------------------

SecretServiceKeyStore::SecretServiceKeyStore(std::optional<std::chrono::milliseconds> deadline)
    : deadline_(deadline) {}

ProtectionKeyStore::Lookup SecretServiceKeyStore::Find() {
    if (failed_) return {};
    Deadline deadline(deadline_);
    GError* rawError = nullptr;
    const std::unique_ptr<gchar, SecretTextDeleter> secret(secret_password_lookup_sync(
        KeySchema(), deadline.cancellable(), &rawError, kPurposeAttribute, kPurpose, nullptr));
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
        deadline.cancellable(), &rawError, kPurposeAttribute, kPurpose, nullptr);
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
    secret_password_clear_sync(KeySchema(), deadline.cancellable(), &rawError, kPurposeAttribute,
                               kPurpose, nullptr);
    std::unique_ptr<GError, GErrorDeleter> error(rawError);
    return !error;
}

// --- KeyFileStore -----------------------------------------------------------

KeyFileStore::KeyFileStore(std::string path) : path_(std::move(path)) {}

ProtectionKeyStore::Lookup KeyFileStore::Find() {
    File file = File::Open(path_, FileAccess::Read);
    if (!file.IsOpen()) return {errno == ENOENT ? Status::Absent : Status::Unavailable, {}};
    Lookup lookup{Status::Absent, {}};
    // One byte more than a key, to tell a longer (damaged) file from a key.
    unsigned char buffer[sizeof(ProtectionKey) + 1];
    size_t total = 0;
    for (;;) {
        const std::int64_t got = file.Read(buffer + total, sizeof buffer - total);
        if (got < 0) {
            lookup.status = Status::Unavailable;
            break;
        }
        total += static_cast<size_t>(got);
        if (got == 0 || total == sizeof buffer) break;
    }
    if (lookup.status != Status::Unavailable && total == sizeof(ProtectionKey)) {
        lookup.status = Status::Found;
        std::copy(buffer, buffer + sizeof(ProtectionKey), lookup.key.begin());
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    return lookup;
}

bool KeyFileStore::Store(const ProtectionKey& key) {
    const size_t slash = path_.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateFolders(path_.substr(0, slash), 0700)) {
        return false;
    }
    return WriteFileAtomically(
        path_, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), 0600);
}

std::optional<std::string> DefaultKeyFilePath() {
    const auto folder = UserDataFolder();
    if (!folder) return std::nullopt;
    return *folder + "Quillpost/protection.key";
}

// --- SecretProtector --------------------------------------------------------

SecretProtector::SecretProtector(std::vector<std::unique_ptr<ProtectionKeyStore>> stores)
    : stores_(std::move(stores)) {}

SecretProtector::~SecretProtector() {
    for (ProtectionKey& key : keys_) OPENSSL_cleanse(key.data(), key.size());
}

std::shared_ptr<SecretProtector> SecretProtector::ForCurrentUser() {
    std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
    stores.push_back(std::make_unique<SecretServiceKeyStore>());
    if (const auto path = DefaultKeyFilePath()) stores.push_back(std::make_unique<KeyFileStore>(*path));
    return std::make_shared<SecretProtector>(std::move(stores));
}

void SecretProtector::FindKeys() {
    if (looked_up_) return;
    looked_up_ = true;
    for (const auto& store : stores_) {
        ProtectionKeyStore::Lookup lookup = store->Find();
        statuses_.push_back(lookup.status);
        if (lookup.status == ProtectionKeyStore::Status::Found &&
            std::find(keys_.begin(), keys_.end(), lookup.key) == keys_.end()) {
            keys_.push_back(lookup.key);
        }
        OPENSSL_cleanse(lookup.key.data(), lookup.key.size());
    }
}

std::optional<std::string> SecretProtector::Protect(std::string_view text) {
    const std::lock_guard lock(mutex_);
    FindKeys();
    if (keys_.empty() && !made_key_) {
        made_key_ = true;
        ProtectionKey key{};
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
        for (size_t i = 0; i < stores_.size(); ++i) {
            if (statuses_[i] == ProtectionKeyStore::Status::Absent && stores_[i]->Store(key)) {
                keys_.push_back(key);
                break;
            }
        }
        OPENSSL_cleanse(key.data(), key.size());
    }
    if (keys_.empty()) return std::nullopt;
    return Seal(keys_.front(), text);
}

std::optional<std::string> SecretProtector::Unprotect(std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    FindKeys();
    for (const ProtectionKey& key : keys_) {
        if (auto text = Open(key, bytes)) return text;
    }
    return std::nullopt;
}

}  // namespace quillpost
