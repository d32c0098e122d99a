#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "probes/Judge.h"
#include "probes/PlainRequest.h"
#include "probes/connect/ProxyPath.h"
#include "probes/RunShared.h"
#include "probes/loop/Task.h"

// The most one probe keeps of a proxy's answer; the receive loop ends there,
// so a proxy that answers forever costs neither unbounded memory nor time.
inline constexpr std::size_t kProbeResponseLimit = 1u << 20;

// One place of a pass on an event loop: takes the next record of the
// pass, measures its speed through the proxy, asks the judge through it and
// stores the results, then takes the next.  Every step is a coroutine on the
// loop of the thread that runs it; killing that loop breaks them all off.
class CRecordProbe {
public:
    // shared must outlive the probe.
    explicit CRecordProbe(RunShared& shared);

    // Tests records of the pass until none is left, the pass stops or the
    // loop is killed; started() is called when it takes its first record.
    Task<Nothing> TestRecords(const std::function<void()>& started);

    // The probes of one record, public so that a caller may run them on its
    // own loop for one proxy.  SetAddress chooses it.
    void SetAddress(ProxyEndpoint proxy) { proxy_ = std::move(proxy); }
    // The proxy as known now: a proxy of kind Detect has its kind once found.
    const ProxyEndpoint& Proxy() const { return proxy_; }
    Task<int> SpeedProbe();      // latency in ms, or -1
    Task<int> AnonymityProbe();  // -1, 1, 2 or 3
    Task<int> HttpsProbe();      // the record's `https` code
    Task<int> EmailProbe();      // the record's `email` code
    // Sends request through the proxy and keeps what comes back.  Bounded
    // in time: each wait within Timeout, the whole reply within 2 x Timeout
    // of the way being open, and the whole probe within 3 x Timeout.
    Task<Nothing> Transport(const PlainRequest& request);
    const std::string& Response() const { return response_; }

    // The requests the probes send.
    PlainRequest SpeedRequest() const;
    PlainRequest JudgeRequest() const;

private:
    bool Killed() const { return socket_.Killed(); }

    RunShared& shared_;
    int currentRow_ = -1;
    int probeLatency_ = -2;
    std::string response_;
    ProxyEndpoint proxy_{""};
    ProbeStep pathStep_ = ProbeStep::kDone;  // how the last Transport's path ended
    JudgeValues judgeValues_;
    ProbeSocket socket_;  // every probe's connection
};
