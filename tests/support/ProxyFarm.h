#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.h"

// Real Debian HTTP proxies on loopback, each listening on its own address
// and sending out from that same address, so a judge tells it from the
// client.  Configuration, logs and pid files live in a temporary folder;
// the proxies are stopped when the farm goes, also when a test fails.
enum class ProxyKind {
    kSquid,                // as installed: Via and X-Forwarded-For with the client's address
    kSquidForwardedForOff, // X-Forwarded-For says "unknown"
    kSquidHidden,          // via off, forwarded_for delete
    kTinyproxy,            // as installed: Via
    kTinyproxyNoVia,       // DisableViaHeader Yes
};

const char* ProxyKindName(ProxyKind kind);

class RealProxy {
public:
    // Writes the configuration and starts the proxy; Ready() tells whether
    // it accepts connections.  CONNECT is allowed to the ports the packaged
    // configuration allows (443, and 563 for tinyproxy) and to connectPorts.
    RealProxy(ProxyKind kind, std::string address, const std::string& folder,
              const std::vector<int>& connectPorts = {});
    ~RealProxy();
    RealProxy(const RealProxy&) = delete;
    RealProxy& operator=(const RealProxy&) = delete;

    // Waits up to timeoutMs for the proxy to accept connections.
    bool WaitReady(int timeoutMs);
    // Asks the proxy to end without waiting for it.
    void SignalStop();
    // Ends the proxy and waits for it (killing it after 3 seconds).
    void Stop();
    // Kills the proxy's processes at once, as a crash would, and waits for them.
    void Kill();

    ProxyKind Kind() const { return kind_; }
    const std::string& Address() const { return address_; }
    int Port() const { return port_; }
    std::string HostPort() const { return address_ + ":" + std::to_string(port_); }
    // The proxy's own log, for failure messages.
    std::string LogText() const;

private:
    ProxyKind kind_;
    std::string address_;
    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

class ProxyFarm {
public:
    // One proxy per kind; the n-th listens on 127.0.S.(firstHost + n), S
    // taken from the process id so that the same test run from two build
    // folders at once does not meet on one address.
    // connectPorts: further ports each proxy allows CONNECT to.
    explicit ProxyFarm(const std::vector<ProxyKind>& kinds, int firstHost = 2,
                       const std::vector<int>& connectPorts = {});
    // Stops all proxies at once rather than one after another.
    ~ProxyFarm();
    // Starts every proxy and waits until all accept; false when one does not.
    bool Start(int timeoutMs = 15000);

    std::size_t Size() const { return proxies_.size(); }
    RealProxy& At(std::size_t i) { return *proxies_[i]; }
    std::string Diagnostics() const;

private:
    TempDir folder_;
    std::vector<std::unique_ptr<RealProxy>> proxies_;
};

// True when the program exists at path and can be run.
bool HaveProgram(const std::string& path);

// A port that is free on address right now.
int FreePort(const std::string& address);

// True when something accepts TCP connections on address:port.
bool Accepts(const std::string& address, int port);
