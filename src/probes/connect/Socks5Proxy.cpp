/*
 * Opens a SOCKS5 tunnel: it sends the greeting itself, then leaves the method choice and the
 * CONNECT request to the step shared with detection.
 */
#include "probes/connect/ProxyHandshake.h"
#include "probes/connect/SocksExchange.h"

namespace {

// Offers only "no login" (RFC 1928): Vantor keeps no proxy passwords.
Task<ProbeStep> OpenSocks5(ProbeSocket& socket, ProxyEndpoint&, const std::string& targetHostPort, Passage,
                     std::string&) {
    const SocksTarget target = SplitSocksTarget(targetHostPort);
    if (!target.ok) co_return ProbeStep::kFailed;
    // Version 5, one method, method 00.
    if (const ProbeStep step = co_await socket.SendAll(std::string_view("\x05\x01\x00", 3)); step != ProbeStep::kDone) co_return step;
    std::string bytes;
    // bytes starts empty here, so the whole method choice is read from the socket.
    co_return co_await Socks5AfterGreeting(socket, bytes, target);
}

}  // namespace

const ProxyHandshake kSocks5Handshake{ProxyKind::kSocks5, false, OpenSocks5};
