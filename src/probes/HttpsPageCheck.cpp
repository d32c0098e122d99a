/*
 * Resolves the https target's host to an IPv4 address and connects to it directly with a
 * ProbeSocket. It then runs the same TLS exchange that proxy probes use, on an EventLoop of its
 * own. Each outcome code is turned into a sentence fragment for the log.
 */
#include "probes/HttpsPageCheck.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/x509.h>

#include "model/ProxyRecord.h"
#include "probes/HttpsProbe.h"
#include "probes/connect/ProbeSocket.h"

namespace {

// The first IPv4 address of host (a name or a dotted address), or "".
std::string FirstAddress(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Only AF_INET is asked for, so a host with IPv6 addresses alone is reported as not found.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
    char text[INET_ADDRSTRLEN] = {};
    // The cast holds because the family was limited to AF_INET, and only the first result is used.
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    // The address is already copied into text, so the list can be freed before returning.
    freeaddrinfo(found);
    return text;
}

// Beside the `https` codes: no connection to the page's host.
constexpr int kUnreachable = -100;

// The socket's closer shuts it on every exit; the same timeout bounds each wait and the whole
// connect.
Task<int> FetchDirectly(const std::string& address, const HttpsTarget& target, const TlsClientContext* tls,
                        int timeoutSeconds, long& verifyResult) {
    ProbeSocket socket;
    ProbeSocketCloser closer(socket);
    const auto deadline = ProbeSocket::Clock::now() + std::chrono::seconds(timeoutSeconds);
    const ProbeStep step =
        co_await socket.Connect(address + ":" + std::to_string(target.port), timeoutSeconds * 1000, deadline);
    if (step != ProbeStep::kDone) co_return kUnreachable;
    co_return co_await RunHttpsExchange(socket, target, tls, &verifyResult);
}

}  // namespace

std::string HttpsPageProblem(const HttpsTarget& target, const TlsClientContext* tls, int timeoutSeconds) {
    if (!tls) return "the system's certificate store cannot be read";
    const std::string address = FirstAddress(target.host);
    if (address.empty()) return "its host " + target.host + " is not found";
    long verifyResult = X509_V_OK;
    EventLoop loop;
    // The code from the fetch picks the sentence; kHttpsNo and any code not listed fall to the
    // default keyword sentence.
    switch (loop.RunToEnd(FetchDirectly(address, target, tls, timeoutSeconds, verifyResult))) {
    case kUnreachable: return "it cannot be reached";
    case kHttpsYes: return {};
    case kHttpsIntercepted:
        return std::string("its certificate does not verify (") + X509_verify_cert_error_string(verifyResult) + ")";
    // kFailed is the code the exchange gives for a time-out.
    case kFailed: return "it does not answer in time";
    default: return "it does not answer with a page that holds the keyword \"" + target.keyword + "\"";
    }
}

std::string HttpsPageProblemText(const std::string& url, const std::string& problem) {
    // Ends in "\r\n" so that it is a whole log line.
    return "The https test page " + url + " fails without a proxy: " + problem + ".\r\n";
}
