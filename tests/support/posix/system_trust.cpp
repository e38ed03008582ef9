/*
 * Points SSL_CERT_FILE, which OpenSSL consults for its default certificates, at the given file
 * until destruction.
 */
#include "tests/support/system_trust.h"

#include <cstdlib>

#include "tests/support/environment.h"

namespace quillpost::test {

ScopedSystemTrust::ScopedSystemTrust(const std::string& caFile) {
    // Copied before the change, which may invalidate the pointer from getenv.
    if (const char* old = std::getenv("SSL_CERT_FILE")) saved_ = old;
    SetEnvironmentValue("SSL_CERT_FILE", caFile.c_str());
    trusted_ = true;
}

ScopedSystemTrust::~ScopedSystemTrust() {
    if (!kept_) SetEnvironmentValue("SSL_CERT_FILE", saved_ ? saved_->c_str() : nullptr);
}

}  // namespace quillpost::test
