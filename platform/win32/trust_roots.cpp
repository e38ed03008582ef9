#include "platform/trust_roots.h"

#include <windows.h>
#include <wincrypt.h>
#include <openssl/x509.h>

namespace quillpost {

bool LoadSystemTrustRoots(SSL_CTX* context) {
    // A mingw OpenSSL has no system store of its own: the user's view of ROOT is it.
    const HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) return false;
    X509_STORE* trusted = SSL_CTX_get_cert_store(context);
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        const unsigned char* bytes = certificate->pbCertEncoded;
        X509* parsed = d2i_X509(nullptr, &bytes, static_cast<long>(certificate->cbCertEncoded));
        if (!parsed) continue;
        X509_STORE_add_cert(trusted, parsed);  // a duplicate is no failure
        X509_free(parsed);
    }
    CertCloseStore(store, 0);
    return true;
}

}  // namespace quillpost
