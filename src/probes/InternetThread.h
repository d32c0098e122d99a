#pragma once

#include <cstddef>
#include <string>

#include "probes/Judge.h"
#include "probes/PlainRequest.h"
#include "probes/connect/ProxyPath.h"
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
    // own thread for one proxy.  SetAddress chooses it.
    void SetAddress(ProxyEndpoint proxy) { proxy_ = std::move(proxy); }
    // The proxy as known now: a proxy of kind Detect has its kind once found.
    const ProxyEndpoint& Proxy() const { return proxy_; }
    int SpeedProbe();      // latency in ms, or -1
    int AnonymityProbe();  // -1, 1, 2 or 3
    int HttpsProbe();      // the record's `https` code
    int EmailProbe();      // the record's `email` code
    // Sends request through the proxy and keeps what comes back.  Bounded
    // in time: each wait within Timeout, the whole reply within 2 x Timeout
    // of the way being open, and the whole probe within 3 x Timeout.
    void Transport(const PlainRequest& request);
    const std::string& Response() const { return response_; }

    // The requests the probes send.
    PlainRequest SpeedRequest() const;
    PlainRequest JudgeRequest() const;

protected:
    int Run() override;

private:
    RunShared& shared_;
    int currentRow_ = -1;
    int probeLatency_ = -2;
    std::string response_;
    ProxyEndpoint proxy_{""};
    ProbeStep pathStep_ = ProbeStep::kDone;  // how the last Transport's path ended
    JudgeValues judgeValues_;
    ProbeSocket socket_;  // every probe's connection, shared with Kill()
};
