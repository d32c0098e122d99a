/*
 * Splits a listen argument at its last colon, then checks the port's digits and range and that the
 * address is a dotted IPv4 address.
 */
#include "ListenAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

bool ParseListenAddress(const std::string& text, std::string& address, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    address = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), ::isdigit)) return false;
    port = std::stoi(portText);
    in_addr parsed{};
    // "99999" passes the digit check but fails here.
    return port <= 65535 && inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}
