#include "tests/support/system_trust.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "tests/support/temp_dir.h"

namespace quillpost::test {

ScopedSystemTrust::ScopedSystemTrust(const std::string& caFile) {
    const std::string pem = ReadFileBytes(caFile);
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                              nullptr, nullptr))
        return;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                              &size, nullptr, nullptr))
        return;
    const HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) return;
    PCCERT_CONTEXT added = nullptr;
    trusted_ = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                CERT_STORE_ADD_REPLACE_EXISTING, &added) != 0;
    added_ = added;
    CertCloseStore(store, 0);
}

ScopedSystemTrust::~ScopedSystemTrust() {
    // Deleting frees the context too.
    if (added_) CertDeleteCertificateFromStore(static_cast<PCCERT_CONTEXT>(added_));
}

}  // namespace quillpost::test
