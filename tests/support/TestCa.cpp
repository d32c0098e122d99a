/*
 * Builds a self-signed P-256 authority in the constructor and signs server certificates with its
 * key in Issue, writing each one as PEM into the object's temporary folder. The authority's key
 * and certificate are kept as untyped pointers and freed only in the destructor. Issue relies on
 * the constructor having succeeded, which it checks through ok_. Each issued certificate gets its
 * own key, an increasing serial and its own file stem, so repeated calls never overwrite earlier
 * files.
 */
#include "support/TestCa.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>

namespace {

EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Passing both issuer and subject lets extensions that need a key, such as
    // subject_key_identifier "hash", be computed; for the authority itself both are the same
    // certificate.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

// A certificate valid from an hour ago for a day, for key, named commonName.
X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    X509* cert = X509_new();
    // The value 2 means X.509 version 3, which the extensions added later require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    return cert;
}

bool WritePem(const std::string& path, X509* cert, X509* chain, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    bool ok = true;
    if (cert) ok = ok && PEM_write_X509(file, cert) == 1;
    if (chain) ok = ok && PEM_write_X509(file, chain) == 1;
    if (key) ok = ok && PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose is checked as well, because buffered PEM data may only fail to reach the file when it
    // is flushed at close.
    return std::fclose(file) == 0 && ok;
}

bool IsAddress(const std::string& name) {
    in_addr parsed{};
    return inet_pton(AF_INET, name.c_str(), &parsed) == 1;
}

}  // namespace

TestCa::TestCa(const std::string& commonName) : folder_("vantor-ca") {
    EVP_PKEY* key = NewKey();
    if (!key) return;
    X509* cert = NewCertificate(key, commonName, 1);
    // An issuer equal to its own subject, together with signing by its own key below, makes the
    // authority self-signed.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    ok_ = AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE") &&
          AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign") &&
          AddExtension(cert, cert, NID_subject_key_identifier, "hash") && X509_sign(cert, key, EVP_sha256()) > 0;
    // The key and certificate are stored even when ok_ is false, so the destructor frees them in
    // either case.
    key_ = key;
    cert_ = cert;
    caFile_ = folder_.File("ca.pem");
    ok_ = ok_ && WritePem(caFile_, cert, nullptr, nullptr);
}

TestCa::~TestCa() {
    if (trusted_) unsetenv("SSL_CERT_FILE");
    X509_free(static_cast<X509*>(cert_));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

TestCa::Issued TestCa::Issue(const std::vector<std::string>& names) {
    Issued issued;
    if (!ok_ || names.empty()) return issued;
    X509* caCert = static_cast<X509*>(cert_);
    EVP_PKEY* key = NewKey();
    if (!key) return issued;
    // Serials start at 101: the first call gives serial 101 and files server1.pem and server1.key,
    // the second gives 102 and server2.
    X509* cert = NewCertificate(key, names.front(), 100 + ++issued_);
    X509_set_issuer_name(cert, X509_get_subject_name(caCert));
    std::string altNames;
    for (const std::string& name : names) altNames += (altNames.empty() ? "" : ",") + std::string(IsAddress(name) ? "IP:" : "DNS:") + name;
    bool ok = AddExtension(cert, caCert, NID_basic_constraints, "critical,CA:FALSE") &&
              AddExtension(cert, caCert, NID_ext_key_usage, "serverAuth") &&
              AddExtension(cert, caCert, NID_subject_alt_name, altNames) &&
              X509_sign(cert, static_cast<EVP_PKEY*>(key_), EVP_sha256()) > 0;
    const std::string stem = "server" + std::to_string(issued_);
    // The authority's own certificate stays out of the chain the server
    // sends: a client finds it in its store, as it finds a real root.
    if (ok && WritePem(folder_.File(stem + ".pem"), cert, nullptr, nullptr) &&
        WritePem(folder_.File(stem + ".key"), nullptr, nullptr, key)) {
        issued.certFile = folder_.File(stem + ".pem");
        issued.keyFile = folder_.File(stem + ".key");
    }
    // The written files hold the result, so the in-memory certificate and key are freed whether or
    // not writing succeeded; on failure both paths in Issued stay empty.
    X509_free(cert);
    EVP_PKEY_free(key);
    return issued;
}

void TestCa::TrustThroughEnvironment() {
    // The overwrite flag 1 replaces any value already set; the destructor unsets the variable only
    // when this method was called.
    setenv("SSL_CERT_FILE", caFile_.c_str(), 1);
    trusted_ = true;
}
