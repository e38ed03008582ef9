#pragma once

#include <optional>
#include <string>

namespace quillpost::test {

// Makes the system's trust store take a CA (PEM file) for the life of the
// object: through SSL_CERT_FILE on POSIX, in the user's ROOT store on Windows.
class ScopedSystemTrust {
public:
    explicit ScopedSystemTrust(const std::string& caFile);
    ~ScopedSystemTrust();
    ScopedSystemTrust(const ScopedSystemTrust&) = delete;
    ScopedSystemTrust& operator=(const ScopedSystemTrust&) = delete;
    bool Trusted() const { return trusted_; }
    // Leaves the CA trusted once the object goes (on Windows, in the store for good).
    void Keep() { kept_ = true; }

private:
    bool trusted_ = false;
    bool kept_ = false;
    std::optional<std::string> saved_;  // POSIX: the earlier SSL_CERT_FILE
    std::string added_;                 // Windows: the certificate put in ROOT (DER)
};

}  // namespace quillpost::test
