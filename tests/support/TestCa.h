#pragma once

#include <string>
#include <vector>

#include "support/TempDir.h"

// A certificate authority made for one test run with OpenSSL's API, and the
// server certificates it issues, as PEM files in a temporary folder.  Keys
// are P-256, so making one costs about a millisecond.
class TestCa {
public:
    struct Issued {
        std::string certFile;  // the server's certificate alone
        std::string keyFile;
    };

    // commonName names the authority in the certificates it signs.
    explicit TestCa(const std::string& commonName);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    bool Ok() const { return ok_; }
    // The authority's own certificate.
    const std::string& CaFile() const { return caFile_; }
    // A server certificate for names: dotted IPv4 addresses become IP
    // entries, anything else DNS entries.
    Issued Issue(const std::vector<std::string>& names);
    // Makes OpenSSL trust this authority as part of the system's store,
    // through SSL_CERT_FILE, until this object goes.
    void TrustThroughEnvironment();

private:
    TempDir folder_;
    std::string caFile_;
    void* key_ = nullptr;   // EVP_PKEY
    void* cert_ = nullptr;  // X509
    int issued_ = 0;
    bool ok_ = false;
    bool trusted_ = false;
};
