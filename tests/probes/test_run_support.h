#pragma once

// A test run against the lab on loopback, with a host that records what the
// run asks of the window.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "doubles/RecordingUi.h"
#include "model/ProxyList.h"
#include "probes/TestRun.h"
#include "probes/TestRunHost.h"
#include "settings/Settings.h"
#include "support/LabServer.h"

class RecordingRunHost : public ITestRunHost {
public:
    RecordingRunHost(CProxyList& list, CSettings& settings) : list_(list), settings_(settings) {}

    void StartProgressTimer() override { Note("StartProgressTimer"); }
    void StopProgressTimer() override { Note("StopProgressTimer"); }
    void ScheduleStatusRefresh() override { Note("ScheduleStatusRefresh"); }
    void ShowBusyAnimation() override { Note("ShowBusyAnimation"); }
    void RedrawRow(int row) override {
        std::lock_guard<std::mutex> lock(lock_);
        rows_.push_back(row);
    }
    void RedrawVisibleRows() override { Note("RedrawVisibleRows"); }
    void RemoveDuplicates() override { Note("RemoveDuplicates"); }
    void SortBySpeed() override { Note("SortBySpeed"); }
    void SaveListFile() override { Note("SaveListFile"); }
    void RebuildSwitchList() override { Note("RebuildSwitchList"); }
    // The window recounts over the view list; so does this host.
    void CheckListChanged() override {
        list_.Recount(settings_.Items());
        Note("CheckListChanged");
    }
    bool OpenCountryDatabase() override {
        Note("OpenCountryDatabase");
        return countryDatabaseOk;
    }
    void SaveNewJudge(const std::string& judgeUrl) override { Note("SaveNewJudge:" + judgeUrl); }
    void UseSpeedTestOnly() override {
        settings_.TestAnon = 0;
        settings_.TestDelay = 1;
        Note("UseSpeedTestOnly");
    }
    void OpenDownloadConnectionPage() override { Note("OpenDownloadConnectionPage"); }
    void ShowTrayBalloon(std::string_view text) override { Note("Balloon:" + std::string(text)); }
    void RunSystemCheck() override { Note("RunSystemCheck"); }
    void StopAutoRefresh() override { Note("StopAutoRefresh"); }
    DesktopProxySetting SystemProxy() override { return {}; }

    int Count(const std::string& event) const {
        std::lock_guard<std::mutex> lock(lock_);
        int n = 0;
        for (const auto& e : events_) n += (e == event);
        return n;
    }
    std::vector<int> Rows() const {
        std::lock_guard<std::mutex> lock(lock_);
        return rows_;
    }
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(lock_);
        return events_;
    }

    std::atomic<bool> countryDatabaseOk{true};

private:
    void Note(std::string event) {
        std::lock_guard<std::mutex> lock(lock_);
        events_.push_back(std::move(event));
    }

    CProxyList& list_;
    CSettings& settings_;
    mutable std::mutex lock_;
    std::vector<std::string> events_;
    std::vector<int> rows_;
};

// Counts how often text occurs in log.
inline int Occurrences(const std::string& log, const std::string& text) {
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// Polls condition every 10 ms until it holds or limit passes.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The lab plays the judge, the vendor site and well-behaved proxies (each
// page listener answers a whole-URL request from its own pages).  The run is
// declared last so that it shuts down before everything it uses.
struct RunBench {
    explicit RunBench(const std::string& labAddress = LabServer::kDefaultAddress) : lab(labAddress) {
        started = lab.Start();
        settings.MaxThread = 20;
        settings.Timeout = 1;
        settings.TestDelay = 1;
        settings.TestAnon = 1;
        settings.TestCountry = 0;
        settings.RetryTimes = 0;
        settings.AutoSort = 0;
        settings.CheckSystem = 1;
        settings.ProxyOption = 0;
        settings.ProxyJudge = lab.Url("/azenv.php");
        settings.VendorSite = lab.HostPort();
    }

    CProxyRecord* AddProxy(const std::string& ip, int port) {
        auto record = std::make_unique<CProxyRecord>();
        record->SetIp(ip);
        record->SetPort(std::to_string(port));
        CProxyRecord* added = list.Append(std::move(record));
        added->index = added->index2 = static_cast<uint32_t>(list.view.size());
        list.view.push_back(added);
        return added;
    }
    // A proxy that answers at once from the lab's pages.
    CProxyRecord* AddGoodProxy() { return AddProxy(lab.Address(), lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kPages)); }
    // A proxy that accepts and never says a word.
    CProxyRecord* AddSilentProxy() { return AddProxy(lab.Address(), lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kSilent)); }

    bool WaitIdle(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return WaitFor([this] { return busy.load() == kBusyIdle; }, limit);
    }
    std::string Log() const { return ui.LogText(); }
    // Runs Test All to its end; the most workers seen at once.
    int TestAllCountingWorkers() {
        run.TestAll();
        int most = 0;
        while (busy.load() != kBusyIdle) {
            most = std::max(most, run.WorkerCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return most;
    }

    LabServer lab;
    bool started = false;
    CProxyList list;
    CSettings settings;
    std::atomic<int> busy{kBusyIdle};
    RecordingUi ui;
    RecordingRunHost host{list, settings};
    CTestRun run{list, settings, busy, ui, host};
};
