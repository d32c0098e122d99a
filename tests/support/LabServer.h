#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ServicePages.h"

// The project's own small web on loopback: a proxy judge in both page
// layouts, the vendor pages, a speed test page and an IP echo, plus
// listeners that misbehave the way dead or hostile proxies do.  One thread
// serves every connection with poll(), so a thousand clients at once cost
// no thread each.
//
// A request whose target is a whole URL ("GET http://host/path") is served
// by its path as well, so every page listener also acts as a fast proxy
// that answers from its own pages.
//
// Pages (on every kPages listener): the list service's pages (ServicePages.h)
// and /tls.html, a small page holding the TLS keyword (any listener).
// Anything else: 404 with a short page.  SetPage adds or replaces pages.
struct LabRequest {
    std::string method;
    std::string target;  // as sent: a path or a whole URL
    std::string path;    // the path part of target
    std::vector<std::pair<std::string, std::string>> headers;
    std::string peerAddress;
    int peerPort = 0;
    int listenerPort = 0;
};

struct LabReply {
    int status = 200;
    std::string contentType = "text/html";
    std::string body;
    bool rawBody = false;  // body is sent as it is, without a status line or headers
    bool holdOpen = false; // the connection stays open after the reply until the client ends it
};

struct ssl_ctx_st;

class LabServer {
public:
    enum class Behaviour {
        kPages,    // serves the pages
        kSilent,   // accepts and never answers; holds the connection open
        kEndless,  // answers with a status line and then data without end
        kSmtp,     // greets as a mail server ("220 ...") and holds the connection open
    };

    static constexpr char kDefaultAddress[] = "127.0.0.9";
    static constexpr const char* kDefaultSpeedKeyword = ::kDefaultSpeedKeyword;
    static constexpr char kTlsKeyword[] = "vantorlabtls";
    static constexpr char kSmtpGreeting[] = "220 vantor-lab ESMTP ready\r\n";

    // address must be a dotted IPv4 loopback address; port 0 picks a free one.
    explicit LabServer(std::string address = kDefaultAddress, int port = 0);
    ~LabServer();
    LabServer(const LabServer&) = delete;
    LabServer& operator=(const LabServer&) = delete;

    // Binds the main (kPages) listener and starts serving; false on failure.
    bool Start();
    void Stop();

    // Another listener on this server; returns its port, or 0 on failure.
    // May be called before or after Start.
    int AddListener(const std::string& address, int port, Behaviour behaviour);
    // A listener that serves the pages over TLS with the certificate chain
    // and key of the PEM files; 0 on failure.
    int AddTlsListener(const std::string& address, int port, const std::string& certFile,
                       const std::string& keyFile);
    // A proxy that intercepts TLS: it grants every CONNECT, then shakes
    // hands itself with the certificate of the PEM files, whatever the
    // client asked for, and answers from the pages; 0 on failure.
    int AddInterceptingProxy(const std::string& address, int port, const std::string& certFile,
                             const std::string& keyFile);

    const std::string& Address() const { return address_; }
    int Port() const { return port_; }
    int RequestedPort() const { return requestedPort_; }
    std::string HostPort() const;                 // "address:port"
    std::string Url(std::string_view path) const;  // "http://address:port" + path

    void SetPage(const std::string& path, LabReply reply);
    // A page made anew for every request (called on the serving thread).
    void SetPageHandler(const std::string& path, std::function<LabReply(const LabRequest&)> handler);
    void SetSpeedKeyword(std::string keyword);
    std::string SpeedKeyword() const;
    // Every request the page listeners served, oldest first.
    std::vector<LabRequest> Requests() const;
    int RequestCount(std::string_view path) const;
    // Number of connections accepted so far (all listeners).
    long AcceptedCount() const { return accepted_.load(); }

    // The pages as produced for one request (also used by the command-line server).
    LabReply Answer(const LabRequest& request) const;

    // The serving thread's state of one connection.
    struct Connection;

private:
    struct Listener {
        int fd = -1;
        int port = 0;
        Behaviour behaviour = Behaviour::kPages;
        ssl_ctx_st* tls = nullptr;  // TLS with this server context (owned by the server)
        bool connectFirst = false;  // a CONNECT head comes before the TLS
    };

    void Serve();
    void Wake();
    void AcceptFrom(const Listener& listener);
    bool ReadRequest(Connection& c);
    bool WriteSome(Connection& c);
    int AddListenerWith(const std::string& address, int port, Listener listener);
    ssl_ctx_st* ServerContext(const std::string& certFile, const std::string& keyFile);

    std::string address_;
    int port_ = 0;
    int requestedPort_ = 0;

    mutable std::mutex lock_;
    std::vector<Listener> listeners_;
    std::map<std::string, LabReply> pages_;
    std::map<std::string, std::function<LabReply(const LabRequest&)>> handlers_;
    std::string speedKeyword_ = kDefaultSpeedKeyword;
    std::vector<LabRequest> requests_;

    std::vector<ssl_ctx_st*> tlsContexts_;
    std::vector<std::unique_ptr<Connection>> connections_;  // serving thread only
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<long> accepted_{0};
    std::thread thread_;
};

// A TCP port on address where nothing accepts: a socket is bound to it but
// never listens, so connecting is refused at once and no one else takes it.
class RefusingPort {
public:
    explicit RefusingPort(const std::string& address = LabServer::kDefaultAddress);
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on address whose listener never accepts and whose accept queue is
// full, so that a new connection stays half-open until the client gives up:
// a proxy that does not take the connection.
class StalledPort {
public:
    explicit StalledPort(const std::string& address = LabServer::kDefaultAddress);
    ~StalledPort();
    StalledPort(const StalledPort&) = delete;
    StalledPort& operator=(const StalledPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// The body of a server program: starts server, prints "listening on
// ADDR:PORT" followed by note, writes the port to portFile when one is named,
// and serves until SIGINT or SIGTERM.  afterStart, when given, runs once the
// server listens (further listeners, each with its line on standard output);
// false from it ends the program.  Returns the program's exit code (1 when it
// cannot listen).  Call it before any other thread is started.
int ServeUntilStopped(LabServer& server, const std::string& portFile, const char* programName,
                      const std::string& note = {}, const std::function<bool()>& afterStart = {});

