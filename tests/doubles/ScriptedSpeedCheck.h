#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "probes/SpeedCheck.h"

// Stands in for the speed probe where no real proxy listens: every address
// passes but those named dead.  It keeps the addresses probed, in order,
// with the kind each was probed as, and the most probes it ever saw running
// at once.
class ScriptedSpeedCheck : public ISpeedCheck {
public:
    int Probe(ProxyEndpoint& proxy, const CSettings&) override {
        const std::string& address = proxy.address;
        const int running = ++running_;
        int seen = mostAtOnce.load();
        while (running > seen && !mostAtOnce.compare_exchange_weak(seen, running)) {
        }
        bool dead;
        {
            std::lock_guard guard(lock_);
            probed_.push_back(address);
            probedKinds_.push_back(proxy.kind);
            if (proxy.kind == ProxyKind::kDetect && found_.count(address)) proxy.kind = found_[address];
            dead = dead_.count(address) != 0;
        }
        --running_;
        return dead ? -1 : 20;
    }
    // Nothing here waits, so there is nothing to break off; the double
    // outlives the switchers a test makes one after another.
    void Cancel() override {}
    void SetDead(const std::string& address, bool dead = true) {
        std::lock_guard guard(lock_);
        if (dead) {
            dead_.insert(address);
        } else {
            dead_.erase(address);
        }
    }
    // What a probe of kind Detect finds address to be.
    void SetFoundKind(const std::string& address, ProxyKind kind) {
        std::lock_guard guard(lock_);
        found_[address] = kind;
    }
    std::vector<std::string> Probed() const {
        std::lock_guard guard(lock_);
        return probed_;
    }
    std::vector<ProxyKind> ProbedKinds() const {
        std::lock_guard guard(lock_);
        return probedKinds_;
    }
    std::atomic<int> mostAtOnce{0};

private:
    mutable std::mutex lock_;
    std::atomic<int> running_{0};
    std::set<std::string> dead_;
    std::vector<std::string> probed_;
    std::vector<ProxyKind> probedKinds_;
    std::map<std::string, ProxyKind> found_;
};
