#include "probes/HttpsProbe.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <openssl/x509_vfy.h>

#include <algorithm>

#include "model/ProxyRecord.h"
#include "probes/connect/ProxyPath.h"

namespace {

// The most of the target's page one probe reads while looking for the keyword.
constexpr std::size_t kPageLimit = 1u << 20;

struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslPtr = std::unique_ptr<SSL, SslDeleter>;

// Turns an SSL call's "not yet" into a wait for the socket; kFailed for
// any other outcome.
Task<ProbeStep> WaitForTls(SSL* ssl, int result, ProbeSocket& socket) {
    uint32_t events = 0;
    switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ: events = EPOLLIN; break;
    case SSL_ERROR_WANT_WRITE: events = EPOLLOUT; break;
    default: co_return ProbeStep::kFailed;
    }
    // OpenSSL read or wrote until the socket had nothing more.
    socket.Drained(events);
    co_return co_await socket.Wait(events);
}

int CodeOf(ProbeStep step) { return step == ProbeStep::kTimedOut ? int{kFailed} : int{kHttpsNo}; }

// Sets the name (or address) the certificate must carry, and the server
// name the target is asked for.
bool ExpectTarget(SSL* ssl, const HttpsTarget& target) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (target.hostIsAddress) return X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str()) == 1;
    return X509_VERIFY_PARAM_set1_host(param, target.host.c_str(), 0) == 1 &&
           SSL_set_tlsext_host_name(ssl, target.host.c_str()) == 1;
}

}  // namespace

std::shared_ptr<const TlsClientContext> TlsClientContext::FromSystemStore() {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A server that closes without a close_notify still ended its page.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (SSL_CTX_set_default_verify_paths(context) != 1) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return std::shared_ptr<const TlsClientContext>(new TlsClientContext(context));
}

TlsClientContext::~TlsClientContext() { SSL_CTX_free(context_); }

std::string HttpsRequest(const HttpsTarget& target) {
    std::string host = target.port == 443 ? target.host : target.HostPort();
    return "GET " + target.path + " HTTP/1.0\r\nHost: " + host + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

Task<int> RunHttpsProbe(ProbeSocket& socket, ProxyEndpoint& proxy, const HttpsTarget& target,
                        const TlsClientContext* tls, int timeoutSeconds) {
    ProbeSocketCloser closer(socket);
    if (!tls) co_return kHttpsNo;
    std::string early;
    ProbeStep step = co_await OpenProxyPath(socket, proxy, target.HostPort(), Passage::kTunnel,
                                            timeoutSeconds * 1000, ProbeDeadline(timeoutSeconds), early);
    if (step != ProbeStep::kDone) co_return CodeOf(step);
    // The target speaks only after our hello; bytes before it are no TLS.
    if (!early.empty()) co_return kHttpsNo;
    co_return co_await RunHttpsExchange(socket, target, tls);
}

Task<int> RunHttpsExchange(ProbeSocket& socket, const HttpsTarget& target, const TlsClientContext* tls,
                           long* verifyResult) {
    if (verifyResult) *verifyResult = X509_V_OK;
    if (!tls) co_return kHttpsNo;
    ProbeStep step = ProbeStep::kDone;
    SslPtr ssl(SSL_new(tls->Get()));
    if (!ssl || SSL_set_fd(ssl.get(), socket.Fd()) != 1 || !ExpectTarget(ssl.get(), target)) co_return kHttpsNo;
    for (int result; (result = SSL_connect(ssl.get())) != 1;) {
        step = co_await WaitForTls(ssl.get(), result, socket);
        if (step == ProbeStep::kDone) continue;
        // The handshake broke off on the certificate: whoever answered
        // through the tunnel is not the target.
        if (step == ProbeStep::kFailed && SSL_get_verify_result(ssl.get()) != X509_V_OK) {
            if (verifyResult) *verifyResult = SSL_get_verify_result(ssl.get());
            co_return kHttpsIntercepted;
        }
        co_return CodeOf(step);
    }

    const std::string request = HttpsRequest(target);
    for (int result; (result = SSL_write(ssl.get(), request.data(), static_cast<int>(request.size()))) <= 0;) {
        step = co_await WaitForTls(ssl.get(), result, socket);
        if (step != ProbeStep::kDone) co_return CodeOf(step);
    }

    // Only a tail as long as the keyword is kept between pieces, so that a
    // keyword split across two pieces is still found.
    std::string window;
    std::size_t read = 0;
    char buffer[16384];
    for (;;) {
        if (window.find(target.keyword) != std::string::npos) co_return kHttpsYes;
        if (window.size() > target.keyword.size()) window.erase(0, window.size() - target.keyword.size());
        if (read >= kPageLimit) co_return kHttpsNo;
        int result = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (result > 0) {
            window.append(buffer, static_cast<std::size_t>(result));
            read += static_cast<std::size_t>(result);
            continue;
        }
        step = co_await WaitForTls(ssl.get(), result, socket);
        if (step == ProbeStep::kDone) continue;
        // The end of the page, or of the time allowed, without the keyword.
        co_return CodeOf(step);
    }
}
