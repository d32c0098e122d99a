#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/proxy/SystemProxy.h"

// The variant that tests drive where no desktop is wanted: it keeps every
// call, in order, as "proxy host:port" or "direct".  The state it reports is
// what a desktop would now be using.
class CRecordingSystemProxy final : public ISystemProxy {
public:
    std::string Name() const override { return "recording"; }
    bool SetProxy(std::string_view host, std::string_view port) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("proxy " + std::string(host) + ":" + std::string(port));
        return true;
    }
    bool SetDirect() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("direct");
        return true;
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // What the last call set.
    DesktopProxySetting Read() const override {
        const std::string current = Current();
        DesktopProxySetting setting;
        if (current.rfind("proxy ", 0) != 0) return setting;
        const size_t colon = current.rfind(':');
        setting.host = current.substr(6, colon - 6);
        setting.manual = ParseProxyPort(current.substr(colon + 1), setting.port);
        return setting;
    }
    // The last call, or empty when nothing was ever set.
    std::string Current() const {
        std::lock_guard lock(mutex_);
        return calls_.empty() ? std::string() : calls_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};
