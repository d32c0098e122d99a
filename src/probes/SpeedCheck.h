#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "probes/InternetThread.h"
#include "probes/RunShared.h"
#include "settings/Settings.h"

// One quick check of one proxy outside a test run: the worker's speed probe
// against the speed page of the settings (TestAgainstUrl, TestAgainstKeyword).
// Proxy switching asks it before a proxy becomes the desktop's proxy and
// while one is; tests put a stand-in in its place.
class ISpeedCheck {
public:
    virtual ~ISpeedCheck() = default;
    // Latency in ms when the page came through the proxy, spoken to as its
    // kind, with its keyword within the settings' Timeout; -1 otherwise.  A
    // proxy of kind Detect leaves with the kind it was found to be, when it
    // was found.  One call at a time.
    virtual int Probe(ProxyEndpoint& proxy, const CSettings& settings) = 0;
    // From any thread: a running probe ends at once, and every later one
    // fails without a connection.
    virtual void Cancel() = 0;
};

class CSpeedCheck : public ISpeedCheck {
public:
    CSpeedCheck();
    int Probe(ProxyEndpoint& proxy, const CSettings& settings) override;
    void Cancel() override;

private:
    // The worker's pass state, empty: the probe stores no record.
    std::vector<CProxyRecord*> noRecords_;
    std::atomic<int> working_{0};
    std::atomic<int> anonymous_{0};
    RunShared shared_;
    std::mutex lock_;  // Cancel() against the worker being set up
    bool cancelled_ = false;
    std::unique_ptr<CInternetThread> worker_;
};
