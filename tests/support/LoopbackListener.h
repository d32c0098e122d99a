#pragma once

#include <string>

// A listening socket on a loopback address and a free port; -1 when it
// cannot be made.  port receives the port.
int ListenOnLoopback(const std::string& address, int& port);
