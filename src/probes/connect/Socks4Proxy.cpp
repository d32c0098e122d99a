#include <arpa/inet.h>

#include "probes/connect/ProxyHandshake.h"
#include "probes/connect/SocksExchange.h"

namespace {

// A target given by name goes to the proxy as SOCKS4a (address 0.0.0.1,
// the name after the empty user id), so the proxy resolves it: the probe
// resolves nothing itself, and the proxy's view of the name is what a
// browser using it would get.
Task<ProbeStep> OpenSocks4(ProbeSocket& socket, ProxyEndpoint&, const std::string& targetHostPort, Passage,
                     std::string&) {
    const SocksTarget target = SplitSocksTarget(targetHostPort);
    if (!target.ok) co_return ProbeStep::kFailed;
    in_addr address{};
    address.s_addr = htonl(1);
    if (target.hostIsAddress) inet_pton(AF_INET, target.host.c_str(), &address);
    std::string request = {4, 1, static_cast<char>(target.port >> 8), static_cast<char>(target.port & 0xFF)};
    request.append(reinterpret_cast<const char*>(&address), 4);
    request.push_back(0);  // empty user id
    if (!target.hostIsAddress) {
        request += target.host;
        request.push_back(0);
    }
    co_return co_await SocksRequest(socket, request, ParseSocks4Reply);
}

}  // namespace

const ProxyHandshake kSocks4Handshake{ProxyKind::kSocks4, false, OpenSocks4};
