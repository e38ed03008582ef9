#include "oauth/pkce.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

#include "mime/base64.h"

namespace quillpost {
namespace {

std::string RandomUrlText(std::size_t bytes) {
    std::string random(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), static_cast<int>(bytes)) != 1) return {};
    return Base64UrlEncode(random);
}

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
    std::string text = Base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

std::string S256Challenge(std::string_view verifier) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return {};
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

PkcePair NewPkcePair() {
    PkcePair pair;
    pair.verifier = RandomUrlText(32);
    pair.challenge = S256Challenge(pair.verifier);
    return pair;
}

std::string NewState() { return RandomUrlText(16); }

}  // namespace quillpost
