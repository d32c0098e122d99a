#include "browser/LoopbackOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

constexpr unsigned kListenState = 0x0A;

// One line of /proc/net/tcp: addresses as the kernel prints them (the IPv4
// address as a 32-bit number in the machine's byte order, the port in host
// order).
struct TableEntry {
    uint32_t localAddress = 0;
    unsigned localPort = 0;
    uint32_t remoteAddress = 0;
    unsigned remotePort = 0;
    unsigned state = 0;
    unsigned long uid = 0;
    unsigned long inode = 0;
};

template <typename Match>
std::optional<uid_t> FindOwner(Match match) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        TableEntry e;
        unsigned slot = 0;
        // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode"
        if (std::sscanf(line.c_str(), " %u: %8x:%4x %8x:%4x %2x %*8x:%*8x %*2x:%*8x %*8x %lu %*d %lu", &slot,
                        &e.localAddress, &e.localPort, &e.remoteAddress, &e.remotePort, &e.state, &e.uid,
                        &e.inode) != 8)
            continue;
        if (e.inode != 0 && match(e)) return static_cast<uid_t>(e.uid);
    }
    return std::nullopt;
}

bool Ends(int fd, sockaddr_in& local, sockaddr_in& remote) {
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) return false;
    length = sizeof remote;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) == 0 && remote.sin_family == AF_INET;
}

}  // namespace

std::optional<uid_t> LoopbackPeerOwner(int fd) {
    sockaddr_in local{}, remote{};
    if (!Ends(fd, local, remote)) return std::nullopt;
    // The peer's socket: its local end is our remote one, and the other way round.
    return FindOwner([&](const TableEntry& e) {
        return e.localAddress == remote.sin_addr.s_addr && e.localPort == ntohs(remote.sin_port) &&
               e.remoteAddress == local.sin_addr.s_addr && e.remotePort == ntohs(local.sin_port);
    });
}

std::optional<uid_t> LoopbackListenerOwner(const std::string& host, uint16_t port) {
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return std::nullopt;
    return FindOwner([&](const TableEntry& e) {
        return e.state == kListenState && e.localPort == port &&
               (e.localAddress == address.s_addr || e.localAddress == htonl(INADDR_ANY));
    });
}

bool OwnedByThisUser(const std::optional<uid_t>& owner) { return owner && *owner == geteuid(); }

std::string PortOfAnotherUserText(const std::string& host, uint16_t port, const std::string& consequence) {
    return host + ":" + std::to_string(port) + " belongs to another user of this computer; " + consequence;
}
