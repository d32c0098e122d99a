#pragma once

#include <string>
#include <string_view>

#include "probes/connect/ProbeSocket.h"
#include "probes/connect/SocksReply.h"

// What the SOCKS steps share: the target split for their requests, and the
// reading of an answer of a length the answer itself tells.

struct SocksTarget {
    std::string host;      // dotted IPv4 or a name
    uint16_t port = 0;
    bool hostIsAddress = false;
    bool ok = false;       // false for no port, a bad port, or a name longer than 255 bytes
};
SocksTarget SplitSocksTarget(const std::string& hostPort);

// Receives into bytes until parse gives a verdict other than kNeedMore,
// reading never more than the answer needs, so that nothing of the far end
// is taken for the proxy's.  kDone with the verdict in answer.
ProbeStep ReceiveSocksAnswer(ProbeSocket& socket, std::string& bytes, SocksAnswer (*parse)(std::string_view),
                             SocksAnswer& answer);

// The SOCKS5 CONNECT request and its reply, after the method choice.
ProbeStep Socks5Connect(ProbeSocket& socket, const SocksTarget& target);
