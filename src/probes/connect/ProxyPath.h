#pragma once

#include <string>

#include "model/ProxyKind.h"
#include "probes/connect/ProbeSocket.h"

// A proxy as the probes reach it.  Converts from a bare "ip:port", which is
// an HTTP proxy, as every address was before proxies had kinds.
struct ProxyEndpoint {
    ProxyEndpoint(std::string proxyAddress, ProxyKind proxyKind = ProxyKind::kHttp)
        : address(std::move(proxyAddress)), kind(proxyKind) {}
    std::string address;  // "ip:port"
    ProxyKind kind;
};

// What a probe sends once the path stands.
enum class Passage {
    kRequest,  // one plain http request for the target
    kTunnel,   // a byte stream of its own with the target (TLS, mail)
};

// The one way a probe reaches its target through a proxy: connects to the
// proxy within the limits (waitMs each wait, deadline the whole probe),
// then takes the step of the proxy's kind.  kDone: the probe may send;
// early holds what already came from the far end.  kFailed: no connection,
// or the proxy refused; kTimedOut: no connection or no answer in time;
// kNeedsLogin: the proxy wants a login.  A proxy of kind kDetect leaves with
// the kind it was found to be, when it was found.
Task<ProbeStep> OpenProxyPath(ProbeSocket& socket, ProxyEndpoint& proxy, const std::string& targetHostPort,
                        Passage passage, int waitMs, ProbeSocket::Clock::time_point deadline, std::string& early);

// True when the proxy itself takes a plain request, in absolute form (an
// HTTP proxy); otherwise the request goes through a tunnel in origin form.
bool ForwardsRequests(ProxyKind kind);

// The whole-probe deadline: each wait is limited to Timeout, and the whole
// probe (connect, handshake, the exchange) to three of them.
ProbeSocket::Clock::time_point ProbeDeadline(int timeoutSeconds);
