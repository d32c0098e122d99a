#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// vantor-listd from the build folder, started as an operator runs it, its
// standard output (the first line, then the request log) kept in a file.
class ListdProcess {
public:
    ListdProcess();
    ~ListdProcess();
    ListdProcess(const ListdProcess&) = delete;
    ListdProcess& operator=(const ListdProcess&) = delete;

    // The program's path; empty when VANTOR_BUILD_DIR is not set.
    static std::string Program();

    // Starts it with args and waits for its "listening on" line; with
    // descriptorLimit, the child's descriptor limit (soft and hard) is set
    // to it first.  False when it did not come up within five seconds.
    bool Start(const std::vector<std::string>& args, unsigned long descriptorLimit = 0);
    // SIGTERM and the exit status (-1 when it did not end by itself).
    int Stop();

    const std::string& Address() const { return address_; }
    int Port() const { return port_; }
    std::string Site() const { return address_ + ":" + std::to_string(port_); }
    pid_t Pid() const { return pid_; }

    // What the process holds right now, from /proc.
    long ResidentKb() const;
    double CpuSeconds() const;
    int OpenDescriptors() const;
    // Its standard output so far.
    std::string Output() const;

private:
    std::string outputFile_;
    pid_t pid_ = -1;
    std::string address_;
    int port_ = 0;
};

// Waits up to deadline for ready() while the child pid runs; false when the
// deadline passed or the child ended (pid then becomes -1).
bool AwaitChild(pid_t& pid, std::chrono::milliseconds deadline, const std::function<bool()>& ready);

// A connection to address:port from the loopback address source (empty:
// any); -1 on failure.  receiveBuffer > 0 shrinks the socket's receive
// buffer first, as a client that reads slowly keeps it small.
int ConnectFrom(const std::string& source, const std::string& address, int port, int receiveBuffer = 0);

// Sends request on a fresh connection and reads until the peer closes or
// the deadline passes; what arrived, empty when nothing did.
std::string Exchange(const std::string& address, int port, const std::string& request,
                     std::chrono::milliseconds deadline);

// Waits up to deadline for the peer to end fd's connection, draining what
// it sends; true when it did.
bool PeerCloses(int fd, std::chrono::milliseconds deadline);
