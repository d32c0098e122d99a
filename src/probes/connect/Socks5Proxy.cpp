#include "probes/connect/ProxyHandshake.h"
#include "probes/connect/SocksExchange.h"

namespace {

// Offers only "no login" (RFC 1928): Vantor keeps no proxy passwords.
ProbeStep OpenSocks5(ProbeSocket& socket, ProxyEndpoint&, const std::string& targetHostPort, Passage,
                     std::string&) {
    const SocksTarget target = SplitSocksTarget(targetHostPort);
    if (!target.ok) return ProbeStep::kFailed;
    if (ProbeStep step = socket.SendAll(std::string_view("\x05\x01\x00", 3)); step != ProbeStep::kDone) return step;
    std::string bytes;
    return Socks5AfterGreeting(socket, bytes, target);
}

}  // namespace

const ProxyHandshake kSocks5Handshake{ProxyKind::kSocks5, false, OpenSocks5};
