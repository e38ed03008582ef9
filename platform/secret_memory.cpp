#include "platform/secret_memory.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace quillpost {

void WipeSecret(std::string& secret) {
    // data() reaches the whole capacity, the short-string buffer included.
    secret.resize(secret.capacity());
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

void CopySecret(std::string_view from, std::string& to) {
    WipeSecret(to);
    // Beyond what fits inside the object.
    to.reserve(std::max<std::size_t>(from.size(), 32));
    to.assign(from);
}

void AppendSecret(std::string& secret, char c) {
    if (secret.size() == secret.capacity()) {
        std::string larger;
        larger.reserve(secret.capacity() * 2 + 64);
        larger = secret;
        WipeSecret(secret);
        secret.swap(larger);
    }
    secret += c;
}

}  // namespace quillpost
