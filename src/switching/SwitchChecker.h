#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "probes/SpeedCheck.h"
#include "settings/Settings.h"

// The answer of one probe, named by the ticket its request carried.
struct SwitchProbeResult {
    unsigned ticket = 0;
    std::string address;
    bool passed = false;
    ProxyKind kind = ProxyKind::kDetect;  // as probed; a Detect proxy's kind once found
};

// The one thread that probes proxies for switching, so that the window
// thread never waits on a proxy and no two probes ever run at once: the
// check of a proxy before (or right after) it becomes the desktop's proxy,
// and the watch of the active proxy every few seconds.  A check asked for
// goes before the next watch probe.
class CSwitchChecker {
public:
    // report runs on the checker's thread after every probe.
    CSwitchChecker(std::shared_ptr<ISpeedCheck> probe, std::function<void(const SwitchProbeResult&)> report);
    // A probe under way is broken off; no report follows.
    ~CSwitchChecker();
    CSwitchChecker(const CSwitchChecker&) = delete;
    CSwitchChecker& operator=(const CSwitchChecker&) = delete;

    // Probes the proxy once; a check still waiting is replaced.
    void Check(unsigned ticket, ProxyEndpoint proxy, const CSettings& settings);
    // Probes the proxy every intervalSeconds, the first one interval from
    // now; an empty address or an interval of 0 ends the watch.
    void Watch(unsigned ticket, ProxyEndpoint proxy, int intervalSeconds, const CSettings& settings);

private:
    struct Job {
        unsigned ticket = 0;
        ProxyEndpoint proxy{""};
        CSettings settings;
    };
    void Run();

    std::shared_ptr<ISpeedCheck> probe_;
    std::function<void(const SwitchProbeResult&)> report_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::optional<Job> check_;
    std::optional<Job> watch_;
    std::chrono::seconds watchInterval_{0};
    std::chrono::steady_clock::time_point nextWatch_{};
    std::thread thread_;
};
