#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace quillpost::test {

// A test CA and server certificates, made once by the openssl command.
class TestCertificates {
public:
    TestCertificates() {
        Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem"
            " -subj '/CN=Quillpost Test CA' -days 2 -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
        Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout other-ca.key"
            " -out other-ca.pem -subj '/CN=Unknown CA' -days 2 -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
        Leaf("ip", "ca", "IP:127.0.0.1", 2);
        Leaf("localhost", "ca", "DNS:localhost", 2);
        Leaf("untrusted", "other-ca", "IP:127.0.0.1", 2);
        Leaf("other-name", "ca", "DNS:mail.example.test", 2);
        Leaf("expired", "ca", "IP:127.0.0.1", -1);
    }

    // Only builds the path; a name that the constructor did not create gives a path with no file
    // behind it.
    std::string Cert(const std::string& name) const { return dir_.file(name + ".pem"); }
    std::string Key(const std::string& name) const { return dir_.file(name + ".key"); }
    std::string Ca() const { return Cert("ca"); }

private:
    void Run(const std::string& command) const {
        std::string full = "cd '" + dir_.path().string() + "' && " + command + " >/dev/null 2>&1";
        if (std::system(full.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
    void Leaf(const std::string& name, const std::string& ca, const std::string& altName, int days) const {
        dir_.write(name + ".ext", "subjectAltName=" + altName +
                                      "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        Run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name +
            ".key -out " + name + ".csr -subj '/CN=" + name + "'");
        Run("openssl x509 -req -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca + ".key -CAcreateserial -out " +
            name + ".pem -days " + std::to_string(days) + " -extfile " + name + ".ext");
    }

    TempDir dir_;
};

}  // namespace quillpost::test
