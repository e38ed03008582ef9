#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace quillpost::test {

// A test CA and server certificates (P-256 keys), made once with OpenSSL and
// kept as PEM files.
class TestCertificates {
public:
    TestCertificates() {
        Authority("ca", "Quillpost Test CA");
        Authority("other-ca", "Unknown CA");
        Leaf("ip", "ca", "IP:127.0.0.1", 2);
        Leaf("localhost", "ca", "DNS:localhost", 2);
        Leaf("untrusted", "other-ca", "IP:127.0.0.1", 2);
        Leaf("other-name", "ca", "DNS:mail.example.test", 2);
        Leaf("expired", "ca", "IP:127.0.0.1", -1);
        // Host names under a test domain that the tests resolve themselves.
        Leaf("mail-name", "ca", "DNS:mail.example.test", 2);
        Leaf("wildcard", "ca", "DNS:*.example.test", 2);
        Leaf("partial-wildcard", "ca", "DNS:m*.example.test", 2);
        Leaf("ip-as-name", "ca", "DNS:127.0.0.1", 2);
    }

    std::string Cert(const std::string& name) const { return dir_.File(name + ".pem"); }
    std::string Key(const std::string& name) const { return dir_.File(name + ".key"); }
    std::string Ca() const { return Cert("ca"); }

private:
    using OwnedKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

    static void Check(bool ok, const std::string& what) {
        if (!ok) throw std::runtime_error("test certificates: " + what);
    }
    static void Extend(X509* certificate, X509* issuer, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        Check(extension && X509_add_ext(certificate, extension, -1) == 1, value);
        X509_EXTENSION_free(extension);
    }
    // A certificate for CN=name over key, valid from now for the days given
    // (negative: it expired before it began).
    static Certificate Make(const std::string& name, EVP_PKEY* key, int days) {
        Certificate certificate(X509_new(), X509_free);
        static long serial = 1;
        Check(certificate && X509_set_version(certificate.get(), 2) == 1 &&
                  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++) == 1 &&
                  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) &&
                  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400L * days) &&
                  X509_set_pubkey(certificate.get(), key) == 1,
              name);
        X509_NAME* subject = X509_get_subject_name(certificate.get());
        Check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0) == 1,
              name);
        return certificate;
    }
    void Save(const std::string& name, EVP_PKEY* key, X509* certificate) const {
        std::unique_ptr<BIO, decltype(&BIO_free)> keyOut(BIO_new_file(Key(name).c_str(), "wb"), BIO_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> certOut(BIO_new_file(Cert(name).c_str(), "wb"), BIO_free);
        Check(keyOut && certOut &&
                  PEM_write_bio_PrivateKey(keyOut.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                  PEM_write_bio_X509(certOut.get(), certificate) == 1,
              "cannot write " + name);
    }
    void Authority(const std::string& name, const std::string& commonName) const {
        OwnedKey key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        Check(key != nullptr, "no key");
        Certificate certificate = Make(commonName, key.get(), 2);
        Check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get())) == 1, name);
        Extend(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
        Extend(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        Extend(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
        Check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, name);
        Save(name, key.get(), certificate.get());
    }
    void Leaf(const std::string& name, const std::string& ca, const std::string& altName, int days) const {
        OwnedKey caKey(ReadKey(Key(ca)), EVP_PKEY_free);
        Certificate caCertificate(ReadCertificate(Cert(ca)), X509_free);
        OwnedKey key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        Check(caKey && caCertificate && key, name);
        Certificate certificate = Make(name, key.get(), days);
        Check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(caCertificate.get())) == 1, name);
        Extend(certificate.get(), caCertificate.get(), NID_subject_alt_name, altName.c_str());
        Extend(certificate.get(), caCertificate.get(), NID_basic_constraints, "CA:FALSE");
        Extend(certificate.get(), caCertificate.get(), NID_ext_key_usage, "serverAuth");
        Extend(certificate.get(), caCertificate.get(), NID_authority_key_identifier, "keyid");
        Check(X509_sign(certificate.get(), caKey.get(), EVP_sha256()) > 0, name);
        Save(name, key.get(), certificate.get());
    }
    static EVP_PKEY* ReadKey(const std::string& path) {
        std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(path.c_str(), "rb"), BIO_free);
        return in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr;
    }
    static X509* ReadCertificate(const std::string& path) {
        std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(path.c_str(), "rb"), BIO_free);
        return in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr;
    }

    TempDir dir_;
};

}  // namespace quillpost::test
