#pragma once

#include <string>

#include "probes/connect/ProxyPath.h"

// The step of one kind of proxy, taken once the TCP connection to it
// stands: each kind's file defines one of these, and the table in
// ProxyPath.cpp names it.
struct ProxyHandshake {
    ProxyKind kind;
    // See ForwardsRequests().
    bool forwardsRequests;
    // Asks the proxy for the way to targetHostPort; early receives what the
    // far end sent along with the proxy's answer.  May change proxy.kind
    // to the kind it found (see kDetectHandshake).
    Task<ProbeStep> (*open)(ProbeSocket& socket, ProxyEndpoint& proxy, const std::string& targetHostPort, Passage passage,
                      std::string& early);
};

extern const ProxyHandshake kHttpProxyHandshake;
extern const ProxyHandshake kSocks4Handshake;
extern const ProxyHandshake kSocks5Handshake;
extern const ProxyHandshake kDetectHandshake;
