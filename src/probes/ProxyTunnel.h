#pragma once

#include <string>

#include "probes/ProbeSocket.h"

// The CONNECT request that asks a proxy for a tunnel to hostPort.
std::string ConnectRequest(const std::string& hostPort);

// True when a reply head's status line says 2xx.
bool TunnelGranted(const std::string& head);

// Connects to the proxy at proxyAddress and asks it for a tunnel to
// hostPort.  kDone: the proxy granted it, and rest holds what the far end
// already sent through it; kFailed: no connection, or the proxy refused;
// kTimedOut: no connection or no answer within the limits.
ProbeStep OpenTunnel(ProbeSocket& socket, const std::string& proxyAddress, const std::string& hostPort,
                     int waitMs, ProbeSocket::Clock::time_point deadline, std::string& rest);

// The whole-probe deadline of the tunnel probes: each wait is limited to
// Timeout, and the whole probe (connect, tunnel, the exchange through it)
// to three of them.
ProbeSocket::Clock::time_point TunnelProbeDeadline(int timeoutSeconds);
