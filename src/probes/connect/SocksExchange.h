#pragma once

#include <string>
#include <string_view>

#include "probes/connect/ProbeSocket.h"
#include "probes/connect/SocksReply.h"

// What the SOCKS steps share: the target split for their requests, and the
// exchange of a request for an answer of a length the answer itself tells.

struct SocksTarget {
    std::string host;      // dotted IPv4 or a name
    uint16_t port = 0;
    bool hostIsAddress = false;
    bool ok = false;       // false for no port, a bad port, or a name longer than 255 bytes
};
SocksTarget SplitSocksTarget(const std::string& hostPort);

// Sends a request and reads its answer with parse: kDone when granted,
// kFailed for any other answer.
Task<ProbeStep> SocksRequest(ProbeSocket& socket, std::string_view request, SocksAnswer (*parse)(std::string_view));

// After a SOCKS5 greeting: reads the method choice (bytes holds what came
// of it already), then asks for the tunnel to target.  kNeedsLogin when the
// proxy wants a login.
Task<ProbeStep> Socks5AfterGreeting(ProbeSocket& socket, std::string& bytes, const SocksTarget& target);
