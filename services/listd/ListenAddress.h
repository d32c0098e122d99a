#pragma once

#include <string>

// Splits "ADDR:PORT" (a dotted IPv4 address, a port up to 65535) for a
// listen argument; false when it is not of that form.
bool ParseListenAddress(const std::string& text, std::string& address, int& port);
