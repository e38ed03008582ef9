#include "platform/secret_protection.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/leftover_files.h"
#include "platform/owned_file.h"
#include "platform/secret_memory.h"
#include "platform/user_folders.h"

namespace quillpost {
namespace {

constexpr unsigned char kFormatVersion = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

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
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + 1 + kNonceSize + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + 1 + kNonceSize + text.size()) != 1) {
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
        EVP_DecryptUpdate(context.get(), out, &length, in + 1 + kNonceSize, static_cast<int>(textSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) == 1;
    if (!opened) {
        OPENSSL_cleanse(text.data(), text.size());
        return std::nullopt;
    }
    return text;
}

}  // namespace

// --- KeyFileStore -----------------------------------------------------------

KeyFileStore::KeyFileStore(std::string path) : path_(std::move(path)) {}

ProtectionKeyStore::Lookup KeyFileStore::Find() {
    File file = File::Open(path_, FileAccess::Read);
    if (!file.IsOpen()) return {errno == ENOENT ? Status::Absent : Status::Unavailable, {}};
    // Unavailable, not Absent: a planted key is not replaced either.
    if (!CheckFileTrusted(file, path_)) return {Status::Unavailable, {}};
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

std::string KeyFileStore::Refusal() const {
    Result<void> trusted = CheckFileTrusted(path_);
    return trusted ? std::string{} : std::move(trusted).error().text;
}

void KeyFileStore::RemoveLeftovers() const { RemoveLeftoverUniqueFiles(path_ + "."); }

bool KeyFileStore::Store(const ProtectionKey& key) {
    const size_t slash = path_.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateFolders(path_.substr(0, slash), 0700)) {
        return false;
    }
    return WriteFileAtomically(path_, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), 0600);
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

void SecretProtector::FindKeys() {
    if (lookedUp_) return;
    lookedUp_ = true;
    KeepSecretsOutOfCrashDumps();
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
    if (keys_.empty() && !madeKey_) {
        madeKey_ = true;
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

std::vector<std::string> SecretProtector::Refusals() const {
    std::vector<std::string> refusals;
    for (const auto& store : stores_)
        if (std::string refusal = store->Refusal(); !refusal.empty()) refusals.push_back(std::move(refusal));
    return refusals;
}

void SecretProtector::RemoveLeftovers() const {
    for (const auto& store : stores_) store->RemoveLeftovers();
}

std::optional<std::string> SecretProtector::Unprotect(std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    FindKeys();
    // The tag check in Open rejects a key that doesn't fit, so trying them in turn can't return
    // garbled text.
    for (const ProtectionKey& key : keys_) {
        if (auto text = Open(key, bytes)) return text;
    }
    return std::nullopt;
}

}  // namespace quillpost
