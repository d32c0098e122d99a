// The native messaging host of Vantor's Firefox add-on.  Firefox starts it
// for the add-on's extension (with the manifest's path and the extension's
// id as arguments) and talks to it over standard input and output.  The
// host listens on 127.0.0.1:8182 for Vantor's proxy-state messages, passes
// each well-formed one to the extension, and greets Vantor on
// 127.0.0.1:8183 so that Vantor sends the current state at once.  It ends
// when Firefox closes its standard input.  Only programs of the same user
// are listened to or greeted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "browser/FirefoxHostProtocol.h"
#include "browser/FirefoxLink.h"
#include "browser/LoopbackOwner.h"

namespace {
std::mutex g_output;

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ReadAll(int fd, char* data, size_t size) {
    while (size > 0) {
        ssize_t n = read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// VANTOR_ADDON_PORTS=push:greeting moves the two ports (for tests that must
// not meet a running Vantor); the described ports otherwise.
FirefoxEndpoints Endpoints() {
    FirefoxEndpoints endpoints;
    if (const char* ports = std::getenv("VANTOR_ADDON_PORTS")) {
        unsigned push = 0, greeting = 0;
        if (std::sscanf(ports, "%u:%u", &push, &greeting) == 2 && push > 0 && push < 65536 && greeting > 0 &&
            greeting < 65536) {
            endpoints.pushPort = static_cast<uint16_t>(push);
            endpoints.greetingPort = static_cast<uint16_t>(greeting);
        }
    }
    return endpoints;
}

// The greeting: one connection, the 13 bytes, closed.  Vantor not running
// is no error: it sends the state when it starts.
void Greet(const FirefoxEndpoints& endpoints) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoints.greetingPort);
    inet_pton(AF_INET, endpoints.host.c_str(), &address.sin_addr);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        connected = poll(&p, 1, 2000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (connected && !OwnedByThisUser(LoopbackListenerOwner(endpoints.host, endpoints.greetingPort))) {
        std::fprintf(stderr, "vantor-firefox-host: %s",
                     PortOfAnotherUserText(endpoints.host, endpoints.greetingPort, "it is not greeted.\n").c_str());
        connected = false;
    }
    if (connected) {
        (void)send(fd, kFirefoxGreeting.data(), kFirefoxGreeting.size(), MSG_NOSIGNAL);
        // Held until Vantor has read it, so that Vantor can see whose it is.
        shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        (void)poll(&p, 1, 2000);
    }
    close(fd);
}

// Reads and drops length bytes of a message the host has no use for.
bool Skip(int fd, uint32_t length) {
    char buffer[65536];
    while (length > 0) {
        const size_t piece = std::min<size_t>(length, sizeof buffer);
        if (!ReadAll(fd, buffer, piece)) return false;
        length -= static_cast<uint32_t>(piece);
    }
    return true;
}
}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    const FirefoxEndpoints endpoints = Endpoints();
    CLoopbackMessageListener listener(endpoints.host, endpoints.pushPort);
    bool listening = listener.Start([](std::string_view message) {
        std::optional<FirefoxProxyState> state = ParseFirefoxStateMessage(message);
        if (!state) return;  // only the described messages are passed on
        std::lock_guard lock(g_output);
        WriteAll(STDOUT_FILENO, FirefoxNativeMessage(*state));
    });
    if (!listening) {
        // Another Firefox (another profile) has the port, and the extension
        // tries again later; or another user's program holds it.
        const std::optional<uid_t> owner = LoopbackListenerOwner(endpoints.host, endpoints.pushPort);
        if (owner && !OwnedByThisUser(owner))
            std::fprintf(stderr, "vantor-firefox-host: %s",
                         PortOfAnotherUserText(endpoints.host, endpoints.pushPort,
                                               "Firefox's proxy cannot follow Vantor until it is free.\n")
                             .c_str());
        else
            std::fprintf(stderr, "vantor-firefox-host: 127.0.0.1:%u is taken\n", endpoints.pushPort);
        return 1;
    }
    Greet(endpoints);
    // Messages from the extension carry nothing the host needs; they are
    // read and dropped, whatever their size, until Firefox closes the pipe.
    for (;;) {
        uint32_t length = 0;
        if (!ReadAll(STDIN_FILENO, reinterpret_cast<char*>(&length), sizeof length) || !Skip(STDIN_FILENO, length))
            break;
    }
    listener.Stop();
    return 0;
}
