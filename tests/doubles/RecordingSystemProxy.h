#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/proxy/SystemProxy.h"

// The variant that tests drive where no desktop is wanted: it keeps every
// call, in order, as "proxy host:port", "socks proxy host:port" or "direct"
// (a restored setting is noted as the state it brings back).  The state it reports is what a
// desktop would now be using; it starts with no proxy.
class CRecordingSystemProxy final : public ISystemProxy {
public:
    std::string Name() const override { return "recording"; }
    bool SetProxy(std::string_view host, std::string_view port, DesktopProxyProtocol protocol) override {
        std::lock_guard lock(mutex_);
        int portNumber = 0;
        if (!ParseProxyPort(port, portNumber)) return false;
        setting_.mode = DesktopProxyMode::kManual;
        setting_.host = std::string(host);
        setting_.port = portNumber;
        setting_.protocol = protocol;
        const bool socks = protocol == DesktopProxyProtocol::kSocks;
        calls_.push_back(std::string(socks ? "socks proxy " : "proxy ") + std::string(host) + ":" + std::string(port));
        return true;
    }
    bool SetDirect() override {
        std::lock_guard lock(mutex_);
        setting_.mode = DesktopProxyMode::kNone;
        calls_.push_back("direct");
        return true;
    }
    std::optional<DesktopProxySetting> Read() const override {
        std::lock_guard lock(mutex_);
        return setting_;
    }
    std::optional<DesktopProxyValues> SaveValues() const override {
        std::lock_guard lock(mutex_);
        if (setting_.mode != DesktopProxyMode::kManual) return DesktopProxyValues{};
        DesktopProxyValues values{{"host", setting_.host}, {"port", std::to_string(setting_.port)}};
        if (setting_.protocol == DesktopProxyProtocol::kSocks) values["socks"] = "1";
        return values;
    }
    bool RestoreValues(const DesktopProxyValues& values) override {
        auto host = values.find("host");
        auto port = values.find("port");
        if (host == values.end() || port == values.end()) return SetDirect();
        return SetProxy(host->second, port->second,
                        values.count("socks") ? DesktopProxyProtocol::kSocks : DesktopProxyProtocol::kHttp);
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The last call, or empty when nothing was ever set.
    std::string Current() const {
        std::lock_guard lock(mutex_);
        return calls_.empty() ? std::string() : calls_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    DesktopProxySetting setting_;
};
