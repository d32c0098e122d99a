#include "probes/connect/ProxyHandshake.h"
#include "probes/connect/SocksExchange.h"

namespace {

// A SOCKS5 greeting offering "no login" first.  The further methods it
// offers are the bytes CR LF CR LF (method numbers nobody assigns, so never
// chosen): to an HTTP proxy they end a request, which it answers with an
// error at once instead of waiting for a line that never comes.
constexpr std::string_view kDetectGreeting("\x05\x05\x00\r\n\r\n", 7);

// Finds the kind by speaking to the proxy: the greeting above on the first
// connection, which a SOCKS5 proxy answers and goes on with; an answer in
// HTTP names an HTTP proxy; anything else is tried as SOCKS4.  A proxy
// whose kind is not SOCKS5 costs one connection more, and only until its
// kind is known.
Task<ProbeStep> OpenDetect(ProbeSocket& socket, ProxyEndpoint& proxy, const std::string& targetHostPort, Passage passage,
                     std::string& early) {
    const SocksTarget target = SplitSocksTarget(targetHostPort);
    if (!target.ok) co_return ProbeStep::kFailed;
    if (const ProbeStep step = co_await socket.SendAll(kDetectGreeting); step != ProbeStep::kDone) co_return step;
    std::string bytes;
    const ProbeStep first = co_await socket.ReceiveSome(bytes, 2);
    if (first == ProbeStep::kDone && bytes[0] == '\x05') {
        proxy.kind = ProxyKind::kSocks5;
        co_return co_await Socks5AfterGreeting(socket, bytes, target);
    }
    if (socket.Killed()) co_return ProbeStep::kFailed;
    const bool http = first == ProbeStep::kDone && bytes[0] == 'H';
    const ProxyHandshake& next = http ? kHttpProxyHandshake : kSocks4Handshake;
    if (const ProbeStep step = co_await socket.Reconnect(proxy.address); step != ProbeStep::kDone) co_return step;
    const ProbeStep step = co_await next.open(socket, proxy, targetHostPort, passage, early);
    if (step == ProbeStep::kDone || http) proxy.kind = next.kind;
    co_return step;
}

}  // namespace

// Until the kind is known, a request goes through a tunnel; the probe asks
// again once the path stands and the kind is found.
const ProxyHandshake kDetectHandshake{ProxyKind::kDetect, false, OpenDetect};
