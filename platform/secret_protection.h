#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost {

// The per-user key that protects stored passwords (AES-256).
using ProtectionKey = std::array<unsigned char, 32>;

// A place where the per-user key is kept.
class ProtectionKeyStore {
public:
    enum class Status {
        Found,       // the key was read
        Absent,      // the store answered and holds no usable key: one may be stored
        Unavailable  // the store did not answer; leave it alone
    };
    struct Lookup {
        Status status = Status::Unavailable;
        ProtectionKey key{};
    };

    virtual ~ProtectionKeyStore() = default;
    virtual Lookup Find() = 0;
    virtual bool Store(const ProtectionKey& key) = 0;
    // Why the store's key is refused (it may not be trusted) and what to do, for
    // the user; empty when it is not.
    virtual std::string Refusal() const { return {}; }
    // Removes what a write killed midway left behind.
    virtual void RemoveLeftovers() const {}
};

// The key as an item of the desktop's Secret Service (libsecret). A call may
// wait as long as the user takes to answer the keyring's own prompt (to create
// or unlock it), so it belongs off the window thread. A service that does not
// answer at all is given up on by D-Bus's own limit, or by the deadline when
// one is given; a dismissed prompt fails the call. Once a call has failed, the
// store does not try again.
class SecretServiceKeyStore final : public ProtectionKeyStore {
public:
    explicit SecretServiceKeyStore(std::optional<std::chrono::milliseconds> deadline = std::nullopt);
    Lookup Find() override;
    bool Store(const ProtectionKey& key) override;
    // Removes the item; true when the Secret Service answered.
    bool Clear();

private:
    std::optional<std::chrono::milliseconds> deadline_;
    bool failed_ = false;
};

// The key as 32 bytes in a file of mode 0600 (its folder is made with 0700).
// A file of any other size is damaged and may be replaced; one that may not be
// trusted (see CheckFileTrusted) is neither read nor replaced.
class KeyFileStore final : public ProtectionKeyStore {
public:
    explicit KeyFileStore(std::string path);
    Lookup Find() override;
    bool Store(const ProtectionKey& key) override;
    std::string Refusal() const override;
    void RemoveLeftovers() const override;

private:
    std::string path_;
};

// Protects texts for the current user with AES-256-GCM. A protected value is a
// version byte (1), a 12-byte nonce, the ciphertext and a 16-byte tag.
//
// The key is looked up in the stores, in order, on first use. New values are
// protected with the first key found; any key found can unprotect. When no
// store holds one, a new key is made and kept in the first store that takes it.
// Calls from several threads are taken one at a time; a call that must wait for
// a store (a keyring prompt) makes the others wait too.
class SecretProtector {
public:
    explicit SecretProtector(std::vector<std::unique_ptr<ProtectionKeyStore>> stores);
    ~SecretProtector();
    SecretProtector(const SecretProtector&) = delete;
    SecretProtector& operator=(const SecretProtector&) = delete;

    // The Secret Service, then the key file under the user's data folder.
    static std::shared_ptr<SecretProtector> ForCurrentUser();

    // nullopt when no key can be found or made.
    std::optional<std::string> Protect(std::string_view text);
    // nullopt when no key opens the value (damaged, or protected with another key).
    std::optional<std::string> Unprotect(std::string_view bytes);
    // What each store refuses (see ProtectionKeyStore::Refusal); empty when none does.
    std::vector<std::string> Refusals() const;
    void RemoveLeftovers() const;

private:
    void FindKeys();

    std::mutex mutex_;
    std::vector<std::unique_ptr<ProtectionKeyStore>> stores_;
    std::vector<ProtectionKeyStore::Status> statuses_;
    std::vector<ProtectionKey> keys_;
    bool lookedUp_ = false;
    bool madeKey_ = false;
};

// $XDG_DATA_HOME/Quillpost/protection.key (~/.local/share when unset).
std::optional<std::string> DefaultKeyFilePath();

}  // namespace quillpost
