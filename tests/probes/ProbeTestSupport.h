#pragma once

// A pass over a few proxy addresses, run by the real engine.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "probes/RecordProbe.h"
#include "probes/Judge.h"
#include "probes/RunShared.h"
#include "support/LabServer.h"
#include "support/WorkerBatch.h"

class ProbePass {
public:
    explicit ProbePass(const std::vector<std::string>& addresses) {
        for (const std::string& address : addresses) {
            auto record = std::make_unique<CProxyRecord>();
            auto colon = address.find(':');
            record->SetIp(address.substr(0, colon));
            if (colon != std::string::npos) record->SetPort(address.substr(colon + 1));
            record->index = static_cast<uint32_t>(records.size());
            view.push_back(record.get());
            records.push_back(std::move(record));
        }
        queue = view;
        shared = std::make_unique<RunShared>(queue, view, working, anonymous);
        shared->settings.Timeout = 2;
        shared->reportRow = [this](int row) {
            std::lock_guard guard(rowsLock);
            reported.push_back(row);
        };
    }

    // Points the pass at the lab's pages: judge, speed target, own address.
    void UseLab(const LabServer& lab, const std::string& judgePath, int format, const std::string& ownAddress) {
        shared->settings.ProxyJudge = lab.Url(judgePath);
        shared->judgeHost = JudgeHostOf(shared->settings.ProxyJudge);
        shared->speedUrl = lab.Url("/speed.html");
        shared->speedHost = lab.HostPort();
        shared->speedKeyword = lab.SpeedKeyword();
        shared->judge = JudgeState{ownAddress, format};
    }

    // Points the https and e-mail items at the lab's TLS and SMTP
    // listeners, and loads the certificate store as a run does.
    void UseTunnelTargets(const std::string& httpsUrl, const std::string& keyword, const std::string& mailHost) {
        shared->settings.TestSSL = 1;
        shared->settings.TestEmail = 1;
        ParseHttpsUrl(httpsUrl, shared->httpsTarget);
        shared->httpsTarget.keyword = keyword;
        ParseMailHost(mailHost, shared->mailTarget);
        shared->tls = TlsClientContext::FromSystemStore();
    }

    // Tests places proxies at once for a while, then stops the pass and
    // kills the engine; returns how long it took to end after the kill.
    std::chrono::steady_clock::duration KillAfter(int places, std::chrono::milliseconds working) {
        ProbeEngine engine(*shared);
        engine.Start(places, std::chrono::milliseconds(0), nullptr);
        std::this_thread::sleep_for(working);
        const auto killed = std::chrono::steady_clock::now();
        shared->stop = true;
        engine.Kill();
        engine.Join();
        return std::chrono::steady_clock::now() - killed;
    }

    // Tests places proxies at once to the end of the pass.
    void Run(int places) { RunPassAtOnce(*shared, places); }

    std::vector<std::unique_ptr<CProxyRecord>> records;
    std::vector<CProxyRecord*> view;
    std::vector<CProxyRecord*> queue;
    std::atomic<int> working{0};
    std::atomic<int> anonymous{0};
    std::unique_ptr<RunShared> shared;
    std::mutex rowsLock;
    std::vector<int> reported;
};
