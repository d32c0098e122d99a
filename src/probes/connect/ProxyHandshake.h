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
    // far end sent along with the proxy's answer.
    ProbeStep (*open)(ProbeSocket& socket, const std::string& targetHostPort, Passage passage, std::string& early);
};

extern const ProxyHandshake kHttpProxyHandshake;
