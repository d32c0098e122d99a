#pragma once

#include <string>

// The CONNECT request that asks an HTTP proxy for a tunnel to hostPort.
std::string ConnectRequest(const std::string& hostPort);

// True when a reply head's status line says 2xx.
bool TunnelGranted(const std::string& head);
