#include "probes/connect/HttpProxy.h"

#include <cctype>

#include "probes/connect/ProxyHandshake.h"

namespace {

// A reply head longer than this is not a proxy's answer to CONNECT.
constexpr std::size_t kTunnelHeadLimit = 16 * 1024;

// A plain request goes to the proxy as it is; a tunnel is asked for.
Task<ProbeStep> OpenHttp(ProbeSocket& socket, ProxyEndpoint&, const std::string& targetHostPort, Passage passage,
                   std::string& early) {
    if (passage == Passage::kRequest) co_return ProbeStep::kDone;
    if (const ProbeStep step = co_await socket.SendAll(ConnectRequest(targetHostPort)); step != ProbeStep::kDone) co_return step;
    std::string head;
    if (const ProbeStep step = co_await socket.ReceiveHead(head, early, kTunnelHeadLimit); step != ProbeStep::kDone) co_return step;
    co_return TunnelGranted(head) ? ProbeStep::kDone : ProbeStep::kFailed;
}

}  // namespace

const ProxyHandshake kHttpProxyHandshake{ProxyKind::kHttp, true, OpenHttp};

std::string ConnectRequest(const std::string& hostPort) {
    return "CONNECT " + hostPort + " HTTP/1.0\r\nHost: " + hostPort + "\r\n\r\n";
}

bool TunnelGranted(const std::string& head) {
    // "HTTP/1.x 2xx ..."
    if (head.compare(0, 5, "HTTP/") != 0) return false;
    std::size_t space = head.find(' ');
    return space != std::string::npos && space + 3 < head.size() && head[space + 1] == '2' &&
           std::isdigit(static_cast<unsigned char>(head[space + 2])) &&
           std::isdigit(static_cast<unsigned char>(head[space + 3]));
}
