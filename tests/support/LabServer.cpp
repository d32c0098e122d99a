/*
 * A test server whose one poll loop, on its own thread, serves plain HTTP pages, TLS, an
 * intercepting CONNECT proxy, an endless stream and an SMTP greeting, chosen per listener. Start
 * binds the main listener, opens a wake pipe and runs Serve. Listeners, pages, handlers, the
 * keyword, recorded requests and TLS contexts are guarded by lock_ and may change from other
 * threads, and Wake makes the loop pick up changes at once. connections_ belongs to the Serve
 * thread alone. Each request head is answered through Answer, recorded and written back, and Stop
 * joins the thread before closing anything.
 */
#include "support/LabServer.h"

#include "StopSignals.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>

namespace {

// A request head that grows past this without a blank line gets a 400 reply.
constexpr std::size_t kRequestHeadLimit = 64 * 1024;
// Size of each filler block sent on an endless connection.
constexpr std::size_t kEndlessBlock = 64 * 1024;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

// False for any text that is not a dotted IPv4 address. Port 0 is passed through for the system to
// choose.
bool MakeAddress(const std::string& address, int port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

// The port actually bound, which is the system's choice when 0 was asked for, or 0 if it cannot be
// read.
int BoundPort(int fd) {
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) return 0;
    return ntohs(bound.sin_port);
}

// A bound socket (listening when listen is true); -1 on failure.
int BindSocket(const std::string& address, int port, bool listening, int& boundPort) {
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return -1;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    // Lets a port still in TIME_WAIT be bound again.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        (listening && listen(fd, 4096) != 0)) {
        close(fd);
        return -1;
    }
    boundPort = BoundPort(fd);
    // Listeners are non-blocking so AcceptFrom can accept until the queue is empty.
    if (listening) SetNonBlocking(fd);
    return fd;
}

const char* StatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        default: return "Status";
    }
}

std::string Serialise(const LabReply& reply) {
    // A raw body goes out exactly as given, with no status line or headers added by the server.
    if (reply.rawBody) return reply.body;
    std::string out = "HTTP/1.0 " + std::to_string(reply.status) + " " + StatusText(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    // The length and the close both tell the client where the reply ends.
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    return out;
}

}  // namespace

// Per-connection state, touched only by the Serve thread. in holds bytes until the blank line that
// ends the head, and out and outPos hold the reply still to send. answered is set once a reply is
// queued, after which further input is drained and ignored.
struct LabServer::Connection {
    int fd = -1;
    Behaviour behaviour = Behaviour::kPages;
    SSL_CTX* tls = nullptr;     // the listener's TLS context, if any
    SSL* ssl = nullptr;         // set once the TLS part of the connection begins
    bool connectFirst = false;  // a CONNECT head is still to come before the TLS
    bool wantWrite = false;     // the TLS layer waits to write
    bool holdOpen = false;
    int listenerPort = 0;
    std::string peerAddress;
    int peerPort = 0;
    std::string in;
    std::string out;
    std::size_t outPos = 0;
    bool answered = false;
};

namespace {

void BeginTls(LabServer::Connection& c) {
    c.ssl = SSL_new(c.tls);
    SSL_set_fd(c.ssl, c.fd);
    // Accept state makes the first SSL_read or SSL_write run the server side of the handshake.
    SSL_set_accept_state(c.ssl);
}

// recv and send, through the TLS layer once it began: the same results,
// with errno EAGAIN while the layer waits.
ssize_t Receive(LabServer::Connection& c, char* buffer, std::size_t size) {
    if (!c.ssl) return recv(c.fd, buffer, size, 0);
    int n = SSL_read(c.ssl, buffer, static_cast<int>(size));
    if (n > 0) return n;
    switch (SSL_get_error(c.ssl, n)) {
    // wantWrite asks Serve to poll for POLLOUT and to call ReadRequest again once the socket is
    // writable.
    case SSL_ERROR_WANT_WRITE: c.wantWrite = true; [[fallthrough]];
    case SSL_ERROR_WANT_READ: errno = EAGAIN; return -1;
    // A TLS close by the peer reads like end of stream.
    case SSL_ERROR_ZERO_RETURN: return 0;
    // Any other TLS error becomes EIO, which the callers treat as a reason to close.
    default: errno = EIO; return -1;
    }
}

ssize_t Send(LabServer::Connection& c, const char* data, std::size_t size) {
    if (!c.ssl) return send(c.fd, data, size, MSG_NOSIGNAL);
    int n = SSL_write(c.ssl, data, static_cast<int>(size));
    if (n > 0) return n;
    switch (SSL_get_error(c.ssl, n)) {
    case SSL_ERROR_WANT_WRITE: c.wantWrite = true; [[fallthrough]];
    case SSL_ERROR_WANT_READ: errno = EAGAIN; return -1;
    default: errno = EIO; return -1;
    }
}

void CloseConnection(LabServer::Connection& c) {
    if (c.ssl) {
        // Sends the close notice once, without waiting for the peer's.
        SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
        c.ssl = nullptr;
    }
    close(c.fd);
}

}  // namespace

LabServer::LabServer(std::string address, int port) : address_(std::move(address)), requestedPort_(port) {}

LabServer::~LabServer() { Stop(); }

bool LabServer::Start() {
    // A second Start while running returns true and binds nothing more.
    if (thread_.joinable()) return true;
    int bound = 0;
    int fd = BindSocket(address_, requestedPort_, true, bound);
    if (fd < 0) return false;
    // The wake pipe is non-blocking so Wake never stalls and Serve's drain loop ends when the pipe
    // is empty.
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    port_ = bound;
    {
        std::lock_guard guard(lock_);
        // The main listener goes first, ahead of any added earlier.
        listeners_.insert(listeners_.begin(), Listener{fd, bound, Behaviour::kPages});
    }
    stopping_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void LabServer::Stop() {
    if (!thread_.joinable()) return;
    // The thread is joined before connections_ is touched, since only Serve may use it while
    // running.
    stopping_ = true;
    Wake();
    thread_.join();
    for (auto& c : connections_) CloseConnection(*c);
    connections_.clear();
    std::lock_guard guard(lock_);
    for (auto& l : listeners_) close(l.fd);
    listeners_.clear();
    for (SSL_CTX* context : tlsContexts_) SSL_CTX_free(context);
    tlsContexts_.clear();
    close(wakePipe_[0]);
    close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
}

// Returns the bound port, or 0 when binding failed.
int LabServer::AddListener(const std::string& address, int port, Behaviour behaviour) {
    Listener listener;
    listener.behaviour = behaviour;
    return AddListenerWith(address, port, listener);
}

int LabServer::AddListenerWith(const std::string& address, int port, Listener listener) {
    int bound = 0;
    int fd = BindSocket(address, port, true, bound);
    if (fd < 0) return 0;
    listener.fd = fd;
    listener.port = bound;
    {
        std::lock_guard guard(lock_);
        listeners_.push_back(listener);
    }
    // Without the wake, the new listener would wait for the next round, up to the 1 s poll
    // timeout.
    Wake();
    return bound;
}

SSL_CTX* LabServer::ServerContext(const std::string& certFile, const std::string& keyFile) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) return nullptr;
    // Partial writes let SSL_write return after part of the data. The moving buffer mode allows a
    // retry from c.out.data() + outPos, a different address than before.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        return nullptr;
    }
    std::lock_guard guard(lock_);
    // Kept so that Stop frees it. nullptr comes back when the certificate or key cannot be loaded.
    tlsContexts_.push_back(context);
    return context;
}

int LabServer::AddTlsListener(const std::string& address, int port, const std::string& certFile,
                              const std::string& keyFile) {
    Listener listener;
    listener.tls = ServerContext(certFile, keyFile);
    return listener.tls ? AddListenerWith(address, port, listener) : 0;
}

int LabServer::AddInterceptingProxy(const std::string& address, int port, const std::string& certFile,
                                    const std::string& keyFile) {
    Listener listener;
    listener.tls = ServerContext(certFile, keyFile);
    // Clients first send a plain CONNECT, then speak TLS to this server's own certificate.
    listener.connectFirst = true;
    return listener.tls ? AddListenerWith(address, port, listener) : 0;
}

// The main listener's address and port. Other listeners have their own ports.
std::string LabServer::HostPort() const { return address_ + ":" + std::to_string(port_); }

std::string LabServer::Url(std::string_view path) const { return "http://" + HostPort() + std::string(path); }

void LabServer::SetPage(const std::string& path, LabReply reply) {
    std::lock_guard guard(lock_);
    pages_[path] = std::move(reply);
}

void LabServer::SetPageHandler(const std::string& path, std::function<LabReply(const LabRequest&)> handler) {
    std::lock_guard guard(lock_);
    handlers_[path] = std::move(handler);
}

void LabServer::SetSpeedKeyword(std::string keyword) {
    std::lock_guard guard(lock_);
    speedKeyword_ = std::move(keyword);
}

std::string LabServer::SpeedKeyword() const {
    std::lock_guard guard(lock_);
    return speedKeyword_;
}

std::vector<LabRequest> LabServer::Requests() const {
    std::lock_guard guard(lock_);
    // Returns a copy, so callers read it without holding lock_.
    return requests_;
}

int LabServer::RequestCount(std::string_view path) const {
    std::lock_guard guard(lock_);
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                          [&](const LabRequest& r) { return r.path == path; }));
}

LabReply LabServer::Answer(const LabRequest& request) const {
    std::string keyword;
    std::function<LabReply(const LabRequest&)> handler;
    {
        std::lock_guard guard(lock_);
        // A page set for a path wins over a handler for the same path. The handler is copied, so
        // it runs after lock_ is released.
        if (auto found = handlers_.find(request.path); found != handlers_.end()) handler = found->second;
        auto page = pages_.find(request.path);
        if (page != pages_.end()) return page->second;
        keyword = speedKeyword_;
    }
    if (handler) return handler(request);
    // Built-in fallbacks: the TLS test page with kTlsKeyword, then ServicePage with this server's
    // base URL and speed keyword, then NotFoundPage when ServicePage has no answer.
    if (request.path == "/tls.html")
        return LabReply{200, "text/html", std::string("<html><body><p>") + kTlsKeyword + "</p></body></html>\n"};
    const PageRequest page{request.method, request.path, request.headers, request.peerAddress, request.peerPort};
    const PageReply reply = ServicePage(page, Url(""), keyword).value_or(NotFoundPage());
    return LabReply{reply.status, reply.contentType, reply.body};
}

void LabServer::Wake() {
    if (wakePipe_[1] >= 0) {
        char one = 1;
        // One byte per wake, and Serve drains them all at once.
        [[maybe_unused]] auto ignored = write(wakePipe_[1], &one, 1);
    }
}

void LabServer::AcceptFrom(const Listener& listener) {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Ends once the non-blocking listener has nothing queued or accept fails.
        if (fd < 0) return;
        ++accepted_;
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->behaviour = listener.behaviour;
        c->listenerPort = listener.port;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        c->peerAddress = text;
        c->peerPort = ntohs(peer.sin_port);
        c->tls = listener.tls;
        c->connectFirst = listener.connectFirst;
        // A TLS listener without CONNECT starts the handshake at once.
        if (c->tls && !c->connectFirst) BeginTls(*c);
        // An endless reply is marked answered at once, so input is drained and WriteSome keeps
        // refilling out.
        if (c->behaviour == Behaviour::kEndless) {
            c->out = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
            c->answered = true;
        }
        // The greeting is queued but answered stays false, so the connection stays open after the
        // greeting is sent.
        if (c->behaviour == Behaviour::kSmtp) c->out = kSmtpGreeting;
        connections_.push_back(std::move(c));
    }
}

// Reads what has arrived; true when the connection is to be closed.
bool LabServer::ReadRequest(Connection& c) {
    char buffer[16384];
    for (;;) {
        ssize_t n = Receive(c, buffer, sizeof buffer);
        if (n == 0) return true;
        // Having nothing more to read for now keeps the connection, and any other error closes it.
        if (n < 0) return !(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        if (c.behaviour != Behaviour::kPages || c.answered) continue;  // drained and ignored
        c.in.append(buffer, static_cast<std::size_t>(n));
        auto end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (c.in.size() > kRequestHeadLimit) {
                c.out = Serialise(LabReply{400, "text/plain", "request head too long", false});
                c.answered = true;
            }
            continue;
        }
        LabRequest request;
        request.peerAddress = c.peerAddress;
        request.peerPort = c.peerPort;
        request.listenerPort = c.listenerPort;
        std::string head = c.in.substr(0, end);
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        auto sp1 = requestLine.find(' ');
        // The second space is sought after the first, so "GET /a HTTP/1.0" gives method GET and
        // target /a. A line with one space or none gets a 400 reply.
        auto sp2 = requestLine.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) {
            c.out = Serialise(LabReply{400, "text/plain", "bad request line", false});
            c.answered = true;
            continue;
        }
        request.method = requestLine.substr(0, sp1);
        request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        request.path = request.target;
        // The grant is sent in plain text straight to the socket, not through out, since TLS must
        // start right after it. The request is recorded with its raw target as the path.
        if (c.connectFirst && request.method == "CONNECT") {
            // Granted at once in plain text; everything after it is TLS
            // with this server's own certificate.
            constexpr char kGranted[] = "HTTP/1.0 200 Connection established\r\n\r\n";
            if (send(c.fd, kGranted, sizeof kGranted - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kGranted - 1))
                return true;
            c.connectFirst = false;
            c.in.clear();
            BeginTls(c);
            std::lock_guard guard(lock_);
            requests_.push_back(std::move(request));
            continue;
        }
        request.path = TargetPath(request.target);
        // Lines without a colon are skipped. Header names stay as sent, and only leading spaces
        // and tabs are cut from values.
        while (lineEnd != std::string::npos) {
            std::size_t next = head.find("\r\n", lineEnd + 2);
            std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            lineEnd = next;
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        // Answer takes lock_ itself, so it is called before the guard below.
        LabReply reply = Answer(request);
        c.out = Serialise(reply);
        c.holdOpen = reply.holdOpen;
        c.answered = true;
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(request));
    }
}

// Sends what is pending; true when the connection is to be closed.
bool LabServer::WriteSome(Connection& c) {
    for (;;) {
        if (c.outPos == c.out.size()) {
            // A connection closes only once a reply was queued, fully sent and not held open.
            if (c.behaviour != Behaviour::kEndless) return c.answered && !c.holdOpen;
            // An endless connection refills out with a 64 KiB block whenever it is drained, and
            // keeps writing until send would block.
            c.out.assign(kEndlessBlock, 'x');
            c.outPos = 0;
        }
        ssize_t n = Send(c, c.out.data() + c.outPos, c.out.size() - c.outPos);
        // Would-block keeps the connection for the next POLLOUT, and other errors close it.
        if (n < 0) return !(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        c.outPos += static_cast<std::size_t>(n);
    }
}

void LabServer::Serve() {
    // The fds layout is fixed each round: the wake pipe at 0, then one entry per listener, then
    // one per connection in connections_ order. The index math below depends on this layout.
    std::vector<pollfd> fds;
    std::vector<Listener> listeners;
    while (!stopping_) {
        {
            std::lock_guard guard(lock_);
            // Listeners are copied under lock_, so other threads may add more while this round
            // polls.
            listeners = listeners_;
        }
        fds.clear();
        fds.push_back(pollfd{wakePipe_[0], POLLIN, 0});
        for (const auto& l : listeners) fds.push_back(pollfd{l.fd, POLLIN, 0});
        for (const auto& c : connections_) {
            short events = POLLIN;
            if (c->outPos < c->out.size() || c->behaviour == Behaviour::kEndless || c->wantWrite) events |= POLLOUT;
            fds.push_back(pollfd{c->fd, events, 0});
        }
        // The 1 s timeout ensures stopping_ is checked even without a wake. A poll error other
        // than EINTR ends the loop.
        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        std::size_t at = 1;
        for (const auto& l : listeners) {
            if (fds[at++].revents & POLLIN) AcceptFrom(l);
        }
        // Connections accepted just now are not in fds yet; they come next round.
        std::size_t polled = fds.size() - at;
        // Surviving connections move to a new vector in their old order, and closed ones are
        // dropped after their sockets close.
        std::vector<std::unique_ptr<Connection>> kept;
        kept.reserve(connections_.size());
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            auto& c = connections_[i];
            bool done = false;
            if (i < polled) {
                short revents = fds[at + i].revents;
                // A TLS layer that waited to write goes on where it stopped.
                const bool resume = c->wantWrite && (revents & POLLOUT);
                c->wantWrite = false;
                // Hang-up and error go through ReadRequest, which then sees end of stream or an
                // error and reports close.
                if ((revents & (POLLIN | POLLHUP | POLLERR)) || resume) done = ReadRequest(*c);
                // A fresh answer is tried at once; send() never blocks here.
                if (!done && (c->outPos < c->out.size() || (c->behaviour == Behaviour::kEndless && (revents & POLLOUT))))
                    done = WriteSome(*c);
            }
            if (done) {
                CloseConnection(*c);
            } else {
                kept.push_back(std::move(c));
            }
        }
        connections_ = std::move(kept);
    }
}

RefusingPort::RefusingPort(const std::string& address) {
    // The socket is bound but never listening, so connections to the port are refused while no
    // other socket can take it.
    fd_ = BindSocket(address, 0, false, port_);
}

StalledPort::StalledPort(const std::string& address) {
    fd_ = BindSocket(address, 0, false, port_);
    // Backlog 0 keeps the queue as short as the system allows.
    if (fd_ < 0 || listen(fd_, 0) != 0) return;
    // Connections that complete into the queue until it is full; later
    // handshakes are left unanswered.
    for (int i = 0; i < 8; ++i) {
        int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in where{};
        MakeAddress(address, port_, where);
        connect(filler, reinterpret_cast<sockaddr*>(&where), sizeof where);
        fillers_.push_back(filler);
    }
    // Gives the filler handshakes time to finish before the port is handed out.
    usleep(100 * 1000);
}

StalledPort::~StalledPort() {
    for (int fd : fillers_) close(fd);
    if (fd_ >= 0) close(fd_);
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0) close(fd_);
}

int ServeUntilStopped(LabServer& server, const std::string& portFile, const char* programName,
                      const std::string& note, const std::function<bool()>& afterStart) {
    // Called before Start, so the thread Start creates inherits any signal mask this sets.
    BlockStopSignals();
    if (!server.Start()) {
        std::fprintf(stderr, "%s: cannot listen on %s:%d: %s\n", programName, server.Address().c_str(),
                     server.RequestedPort(), std::strerror(errno));
        return 1;
    }
    // The port file lets another process learn a port the system chose.
    if (!portFile.empty()) std::ofstream(portFile) << server.Port() << "\n";
    std::printf("listening on %s%s\n", server.HostPort().c_str(), note.c_str());
    if (afterStart && !afterStart()) {
        server.Stop();
        return 1;
    }
    // Flushed so the listening line reaches a pipe before the wait.
    std::fflush(stdout);
    WaitForStopSignal();
    server.Stop();
    return 0;
}
