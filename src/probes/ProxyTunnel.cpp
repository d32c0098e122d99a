/*
 * Opens an HTTP CONNECT tunnel through a proxy: connect, send CONNECT for host:port, read the
 * reply head and accept only a 2xx status. Bytes that arrived after the head come back in rest,
 * since they already belong to the tunnelled stream.
 */
#include "probes/ProxyTunnel.h"

#include <algorithm>
#include <cctype>

namespace {

// A reply head longer than this is not a proxy's answer to CONNECT.
constexpr std::size_t kTunnelHeadLimit = 16 * 1024;

}  // namespace

std::string ConnectRequest(const std::string& hostPort) {
    return "CONNECT " + hostPort + " HTTP/1.0\r\nHost: " + hostPort + "\r\n\r\n";
}

bool TunnelGranted(const std::string& head) {
    // "HTTP/1.x 2xx ..."
    if (head.compare(0, 5, "HTTP/") != 0) return false;
    // The status follows the first space: in "HTTP/1.1 200 Connection established" the space is at
    // 8 and characters 9 to 11 read "200".
    std::size_t space = head.find(' ');
    return space != std::string::npos && space + 3 < head.size() && head[space + 1] == '2' &&
           std::isdigit(static_cast<unsigned char>(head[space + 2])) &&
           std::isdigit(static_cast<unsigned char>(head[space + 3]));
}

ProbeStep OpenTunnel(ProbeSocket& socket, const std::string& proxyAddress, const std::string& hostPort,
                     int waitMs, ProbeSocket::Clock::time_point deadline, std::string& rest) {
    rest.clear();
    if (ProbeStep step = socket.Connect(proxyAddress, waitMs, deadline); step != ProbeStep::kDone) return step;
    if (ProbeStep step = socket.SendAll(ConnectRequest(hostPort)); step != ProbeStep::kDone) return step;
    std::string head;
    if (ProbeStep step = socket.ReceiveHead(head, rest, kTunnelHeadLimit); step != ProbeStep::kDone) return step;
    // A complete head with any status other than 2xx also ends the tunnel with kFailed.
    return TunnelGranted(head) ? ProbeStep::kDone : ProbeStep::kFailed;
}

ProbeSocket::Clock::time_point TunnelProbeDeadline(int timeoutSeconds) {
    // Three times the timeout for the whole probe; a negative timeout counts as 0, so every wait
    // times out at once.
    return ProbeSocket::Clock::now() + std::chrono::seconds(3 * std::max(timeoutSeconds, 0));
}
