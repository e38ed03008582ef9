// trust_ca CA_FILE: the CA (a PEM file) is trusted from now on through the
// user's ROOT certificate store, which the programs load into OpenSSL.
#include <cstdio>

#include "tests/support/system_trust.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trust_ca CA_FILE\n");
        return 2;
    }
    quillpost::test::ScopedSystemTrust trust(argv[1]);
    if (!trust.Trusted()) {
        std::fprintf(stderr, "trust_ca: %s could not be added to the ROOT store\n", argv[1]);
        return 1;
    }
    trust.Keep();
    return 0;
}
