#pragma once

#include <memory>
#include <string>

#include "probes/connect/ProxyPath.h"
#include "settings/ProbeTargets.h"

struct ssl_ctx_st;

// The TLS client settings every https probe of a run shares: certificate
// and host name verification against the system's certificate store
// (OpenSSL's default places, which honour SSL_CERT_FILE and SSL_CERT_DIR).
// Loading the store is the costly part, so a run makes one.
class TlsClientContext {
public:
    // Null when OpenSSL cannot make one.
    static std::shared_ptr<const TlsClientContext> FromSystemStore();
    ~TlsClientContext();
    TlsClientContext(const TlsClientContext&) = delete;
    TlsClientContext& operator=(const TlsClientContext&) = delete;

    ssl_ctx_st* Get() const { return context_; }

private:
    explicit TlsClientContext(ssl_ctx_st* context) : context_(context) {}
    ssl_ctx_st* context_;
};

// The request sent through the tunnel.
std::string HttpsRequest(const HttpsTarget& target);

// The exchange with the target over a socket already connected to it (or
// to a tunnel to it): the handshake verifying its certificate and name, the
// request, the keyword.  Returns an `https` code as RunHttpsProbe does;
// verifyResult, when given, gets OpenSSL's verdict on the certificate
// (X509_V_OK when it verified or the handshake broke off before it).
Task<int> RunHttpsExchange(ProbeSocket& socket, const HttpsTarget& target, const TlsClientContext* tls,
                           long* verifyResult = nullptr);

// Asks the proxy for a tunnel to the target, shakes hands
// with the target through it, verifying its certificate and name, asks for
// the target's page and looks for the keyword.  Returns the record's
// `https` code: 1 passes; 0 refused, failed, or the keyword is missing;
// -1 timed out; kHttpsIntercepted when the certificate that came through
// the tunnel does not verify for the target.  No context: 0.
Task<int> RunHttpsProbe(ProbeSocket& socket, ProxyEndpoint& proxy, const HttpsTarget& target,
                        const TlsClientContext* tls, int timeoutSeconds);
