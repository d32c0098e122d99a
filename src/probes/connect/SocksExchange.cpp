/*
 * Splits a target into host and port and runs the request-answer exchange shared by the SOCKS4 and
 * SOCKS5 steps. Each answer is read only as far as its parser says it needs, so the far end's
 * first bytes stay in the socket's pending data.
 */
#include "probes/connect/SocksExchange.h"

#include <arpa/inet.h>

#include <charconv>

SocksTarget SplitSocksTarget(const std::string& hostPort) {
    SocksTarget target;
    // The last colon splits host from port; a colon at 0 leaves an empty host, which fails.
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || colon == 0) return target;
    target.host = hostPort.substr(0, colon);
    unsigned port = 0;
    const char* first = hostPort.data() + colon + 1;
    const char* last = hostPort.data() + hostPort.size();
    // from_chars rejects a sign, an empty port and trailing text: "host:80x" stops before the x,
    // so end != last and the target fails.
    auto [end, error] = std::from_chars(first, last, port);
    if (error != std::errc() || end != last || port == 0 || port > 65535 || target.host.size() > 255) return target;
    in_addr address{};
    target.port = static_cast<uint16_t>(port);
    // inet_pton returns 1 only for dotted IPv4, so every other host is sent as a name for the
    // proxy to resolve.
    target.hostIsAddress = inet_pton(AF_INET, target.host.c_str(), &address) == 1;
    target.ok = true;
    return target;
}

namespace {

// Receives into bytes until parse gives a verdict other than kNeedMore,
// reading never more than the answer needs, so that nothing of the far end
// is taken for the proxy's.  kDone with the verdict in answer.
Task<ProbeStep> ReceiveSocksAnswer(ProbeSocket& socket, std::string& bytes, SocksAnswer (*parse)(std::string_view),
                                   SocksAnswer& answer) {
    for (;;) {
        answer = parse(bytes);
        if (answer.verdict != SocksAnswer::kNeedMore) co_return ProbeStep::kDone;
        // Asks for exactly the missing bytes. Example: a SOCKS5 reply first needs 5 bytes; if it
        // names a 10-byte host, the length becomes 4 + 11 + 2 = 17, so 12 more are read.
        if (const ProbeStep step = co_await socket.ReceiveSome(bytes, answer.length - bytes.size()); step != ProbeStep::kDone) co_return step;
    }
}

}  // namespace

Task<ProbeStep> SocksRequest(ProbeSocket& socket, std::string_view request, SocksAnswer (*parse)(std::string_view)) {
    if (const ProbeStep step = co_await socket.SendAll(request); step != ProbeStep::kDone) co_return step;
    std::string bytes;
    SocksAnswer answer{};
    if (const ProbeStep step = co_await ReceiveSocksAnswer(socket, bytes, parse, answer); step != ProbeStep::kDone) co_return step;
    // Refused and malformed answers both end as kFailed.
    co_return answer.verdict == SocksAnswer::kGranted ? ProbeStep::kDone : ProbeStep::kFailed;
}

Task<ProbeStep> Socks5AfterGreeting(ProbeSocket& socket, std::string& bytes, const SocksTarget& target) {
    SocksAnswer choice{};
    if (const ProbeStep step = co_await ReceiveSocksAnswer(socket, bytes, ParseSocks5Choice, choice); step != ProbeStep::kDone) co_return step;
    if (choice.verdict == SocksAnswer::kNeedsLogin) co_return ProbeStep::kNeedsLogin;
    if (choice.verdict != SocksAnswer::kGranted) co_return ProbeStep::kFailed;
    std::string request = {5, 1, 0};
    if (target.hostIsAddress) {
        in_addr address{};
        inet_pton(AF_INET, target.host.c_str(), &address);
        // Address type 1: four bytes of IPv4, already in network order.
        request.push_back(1);
        request.append(reinterpret_cast<const char*>(&address), 4);
    } else {
        // Address type 3: one length byte, then the name. SplitSocksTarget keeps names to 255
        // bytes, so the length fits the byte.
        request.push_back(3);
        request.push_back(static_cast<char>(target.host.size()));
        request += target.host;
    }
    // The port goes high byte first.
    request.push_back(static_cast<char>(target.port >> 8));
    request.push_back(static_cast<char>(target.port & 0xFF));
    co_return co_await SocksRequest(socket, request, ParseSocks5Reply);
}
