/*
 * Points an SSL context at OpenSSL's default CA certificate locations.
 */
#include "platform/trust_roots.h"

namespace quillpost {

bool LoadSystemTrustRoots(SSL_CTX* context) { return SSL_CTX_set_default_verify_paths(context) == 1; }

}  // namespace quillpost
