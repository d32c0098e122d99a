#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

// Which local account holds the other end of a loopback TCP connection, so
// that the browser link talks only to programs of its own user.  TCP says
// nothing of the peer's owner (SO_PEERCRED is for Unix sockets only), so
// the answer comes from the kernel's socket table, /proc/net/tcp, where each
// socket's line carries its owner's uid and its inode.  Only sockets that a
// process still holds count: a socket closed by its program shows inode 0
// and the uid of root, which would pass for anyone.

// The owner of the socket at the other end of the connected socket fd;
// nullopt when it is not found or no process holds it any more.
std::optional<uid_t> LoopbackPeerOwner(int fd);

// The owner of the socket listening on host:port (or on 0.0.0.0:port),
// where a connection to host:port arrives; nullopt when nothing listens.
std::optional<uid_t> LoopbackListenerOwner(const std::string& host, uint16_t port);

// Whether the owner found is this process's user.
bool OwnedByThisUser(const std::optional<uid_t>& owner);

// What the user is told when host:port is held by another account.
std::string PortOfAnotherUserText(const std::string& host, uint16_t port, const std::string& consequence);
