#include "tests/support/system_trust.h"

#include <windows.h>
#include <wincrypt.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace quillpost::test {
namespace {

// The user's own ROOT store, the one of the stores that make up ROOT that takes changes.
HCERTSTORE OpenUserRoot() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
}

}  // namespace

ScopedSystemTrust::ScopedSystemTrust(const std::string& caFile) {
    // OpenSSL reads the PEM file: the system's own decoder may leave a byte too many.
    BIO* in = BIO_new_file(caFile.c_str(), "rb");
    X509* certificate = in ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    unsigned char* der = nullptr;
    const int size = certificate ? i2d_X509(certificate, &der) : -1;
    X509_free(certificate);
    if (size > 0) added_.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    // The store reaches the registry once no handle or context of it is left open.
    const HCERTSTORE store = added_.empty() ? nullptr : OpenUserRoot();
    if (!store) return;
    trusted_ = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(added_.data()),
                                                static_cast<DWORD>(added_.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                nullptr) != 0;
    CertCloseStore(store, 0);
}

ScopedSystemTrust::~ScopedSystemTrust() {
    if (!trusted_ || kept_) return;
    const HCERTSTORE store = OpenUserRoot();
    if (!store) return;
    const PCCERT_CONTEXT ours = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(added_.data()), static_cast<DWORD>(added_.size()));
    // Deleting frees the context found.
    const PCCERT_CONTEXT found =
        ours ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, ours, nullptr) : nullptr;
    if (found) CertDeleteCertificateFromStore(found);
    if (ours) CertFreeCertificateContext(ours);
    CertCloseStore(store, 0);
}

}  // namespace quillpost::test
