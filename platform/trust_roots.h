#pragma once

#include <openssl/ssl.h>

namespace quillpost {

// Adds the system's trusted root certificates to the context's store: the
// OpenSSL default locations on POSIX, the ROOT certificate store on Windows.
bool LoadSystemTrustRoots(SSL_CTX* context);

}  // namespace quillpost
