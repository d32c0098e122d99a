#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/ListHost.h"
#include "model/ProxyList.h"
#include "platform/UserInterface.h"
#include "platform/proxy/SystemProxy.h"
#include "probes/TestRunHost.h"
#include "settings/Settings.h"

class CListModel;

// The window's side of the list operations and of a test run, for a run
// without a window: no log pane (its lines are kept for the end), message
// boxes become lines on standard error, questions get the answer a script
// needs (go on with the general pattern; stop when the network fails), and
// the counters that the window shows feed the progress line.
class CCheckHost : public IUserInterface, public ITestRunHost, public IListHost {
public:
    CCheckHost(CProxyList& list, CSettings& settings, std::atomic<int>& busy, FILE* errors);

    void SetModel(CListModel* model) { model_ = model; }
    // Called on a probe's loop thread with the row of each record whose
    // pass is done; set before the run starts.
    void SetRowSink(std::function<void(int row)> sink) { rowSink_ = std::move(sink); }

    // --- IUserInterface
    void Log(std::string_view text) override;
    void ClearLog() override {}
    void Message(std::string_view text) override;
    bool Ask(std::string_view question) override;

    // --- ITestRunHost
    void StartProgressTimer() override;
    void StopProgressTimer() override {}
    void ScheduleStatusRefresh() override {}
    void ShowBusyAnimation() override {}
    void RedrawRow(int row) override;
    void RedrawVisibleRows() override {}
    void RemoveDuplicates() override;
    void SortBySpeed() override;
    void SaveListFile() override {}
    void RebuildSwitchList() override {}
    void CheckListChanged() override;
    bool OpenCountryDatabase() override;
    void SaveNewJudge(const std::string& judgeUrl) override;
    void UseSpeedTestOnly() override;
    void OpenDownloadConnectionPage() override {}
    void ShowTrayBalloon(std::string_view) override {}
    void RunSystemCheck() override {}
    void StopAutoRefresh() override {}
    // ProxyOption 1 follows the desktop's proxy setting, as in the window.
    DesktopProxySetting SystemProxy() override;

    // --- IListHost
    bool IsBusy() const override { return busy_.load() != 0; }
    void RedrawList() override {}
    void ListChanged() override;
    void SetFilterText(std::string_view) override {}
    void PostTestAll() override {}
    void SetActiveProxy(CProxyRecord*) override {}

    // Records finished in the pass in progress, and that pass's size.
    int Done() const { return done_.load(); }
    int PassSize() const { return passSize_.load(); }
    // The run stopped because a page it needs (judge, speed page, https
    // page) could not be used; nothing was tested then.
    bool NetworkFailed() const { return networkFailed_.load(); }
    // How the speed page is named when it cannot be reached.
    void SetSpeedPageName(std::string name) { speedPage_ = std::move(name); }
    // Writes one line to standard error between progress updates.
    void ErrorLine(const std::string& text);
    std::mutex& ErrorLock() { return errorLock_; }

private:
    CProxyList& list_;
    CSettings& settings_;
    std::atomic<int>& busy_;
    FILE* errors_;
    CListModel* model_ = nullptr;
    std::function<void(int row)> rowSink_;
    std::atomic<int> done_{0};
    std::atomic<int> passSize_{0};
    std::atomic<bool> networkFailed_{false};
    std::mutex errorLock_;
    std::string speedPage_;
};
