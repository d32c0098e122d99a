#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "probes/Judge.h"
#include "probes/ProbeSocket.h"
#include "probes/RunShared.h"
#include "probes/Thread.h"

// The most one probe keeps of a proxy's answer; the receive loop ends there,
// so a proxy that answers forever costs neither unbounded memory nor time.
inline constexpr std::size_t kProbeResponseLimit = 1u << 20;

// One test worker: takes the next record of the pass, measures its speed
// through the proxy, asks the judge through it and stores the results.
class CInternetThread : public CThread {
public:
    // shared must outlive the worker.
    explicit CInternetThread(RunShared& shared);
    ~CInternetThread() override;

    // Marks the thread killed and shuts the probe's socket down so that a
    // waiting poll or recv returns.
    void Kill() override;

    // The probes of one record, public so that a caller may run them on its
    // own thread for one address.  SetAddress chooses the proxy ("ip:port").
    void SetAddress(std::string address) { address_ = std::move(address); }
    int SpeedProbe();      // latency in ms, or -1
    int AnonymityProbe();  // -1, 1, 2 or 3
    int HttpsProbe();      // the record's `https` code
    int EmailProbe();      // the record's `email` code
    // Sends request to the proxy at the address and keeps what comes back.
    // Bounded in time: the connection within Timeout, the request in one
    // call that never waits, the whole reply within 2 x Timeout (each wait
    // for a piece at most Timeout), so one probe ends within 3 x Timeout.
    void Transport(const std::string& request);
    const std::string& Response() const { return response_; }

    // The requests the probes send.
    std::string SpeedRequest() const;
    std::string JudgeRequest() const;

protected:
    int Run() override;

private:
    void CloseSocket();

    RunShared& shared_;
    int currentRow_ = -1;
    int probeLatency_ = -2;
    std::string response_;
    std::string address_;
    JudgeValues judgeValues_;

    std::mutex socketLock_;  // Kill() and the probe both touch socket_
    int socket_ = -1;
    ProbeSocket tunnelSocket_;  // the https and e-mail probes' connection
};
