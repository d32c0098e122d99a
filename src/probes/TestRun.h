#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/BusyState.h"
#include "download/WebFetch.h"
#include "model/ProxyList.h"
#include "platform/UserInterface.h"
#include "probes/ProbeEngine.h"
#include "probes/RunShared.h"
#include "probes/SpeedTarget.h"
#include "probes/TestRunHost.h"
#include "settings/Settings.h"

// A test run: checks the queued records with many probes in parallel, folds
// the results into the list, retries the proxies that failed, and at the end
// recounts, sorts and saves the list.
//
// The commands and OnTimer1Tick() are called on the window thread.  The run
// body goes on on its own thread (all automatic retry passes of one run share
// it), and Stop() hands the wait for it to a stop thread, so that the window
// never blocks on a run, except in Shutdown().
class CTestRun {
public:
    // Everything the run works on belongs to the window and must outlive the
    // run: the lists with their counters, the settings record (read when a
    // command starts a run; an unusable country database clears TestCountry
    // in it then, on the window thread), the busy state (other parts set it
    // too), the log and message boxes, and the host.
    CTestRun(CProxyList& list, CSettings& settings, std::atomic<int>& busyState, IUserInterface& ui,
             ITestRunHost& host);
    // Shuts down.
    ~CTestRun();
    CTestRun(const CTestRun&) = delete;
    CTestRun& operator=(const CTestRun&) = delete;

    // The commands.  Each is refused (returns false, does nothing) unless the
    // busy state is 0; true means the command ran, not that a run started.
    bool TestAll();
    // rows: the selected rows of the view list, in row order.  No rows means
    // Test All.
    bool TestSelected(const std::vector<int>& rows);
    bool RetryTimeouts();
    // Taken while the busy state is 1 (testing) or 3 (automatic list refresh);
    // refused otherwise.
    bool Stop();

    // For the window's destruction: stops the run, ends every worker at once
    // and waits for the run thread, which still ends the run as a stop does
    // (summary line, list save through the host).  Returns
    // within a few seconds even while workers wait on dead proxies, except
    // while the run checks the judge or the speed target (each check fetches
    // a page with a 15-second limit).  Idempotent; the commands are refused
    // afterwards.
    void Shutdown();

    // Timer 1, every second while a run is busy: every 181st tick (counted
    // across runs) saves the list file.
    void OnTimer1Tick();

    // Time between worker starts; the window keeps 50 ms so a large
    // MaxThread ramps up over a few seconds beside the desktop's own traffic.
    // Takes effect from the next pass.
    void SetWorkerStartGap(std::chrono::milliseconds gap) { workerStartGap_ = gap; }
    // The most proxies one pass tests at once, whatever MaxThread says: the
    // window keeps 1,000; the command line may go as far as the open-file
    // limit allows.  Takes effect from the next pass.
    void SetConcurrencyLimit(int limit) { concurrencyLimit_ = limit; }

    // The command line's input read while the first pass runs: that pass
    // takes its records from feed as they come (TestAll then starts with an
    // empty list, which it must be), and they join the list, in feed order,
    // when it ends.
    // feed must outlive the run's first pass.
    void FeedFrom(RecordFeed& feed) { shared_.feed = &feed; }

    // Pages the user named for this run: a pinned judge or speed page is
    // used as given, or the run stops; nothing else stands in for it.
    void PinJudge() { judgePinned_ = true; }
    void PinSpeedPage() { speedPagePinned_ = true; }

    // The own address of the judge analysis: set by each judge check and by
    // each opening of the country database (from the IP-echo service).  Set
    // only while no worker runs: at idle, or while a run starts.
    void SetOwnAddress(std::string address) { shared_.judge.ownAddress = std::move(address); }
    const std::string& OwnAddress() const { return shared_.judge.ownAddress; }

    std::atomic<int>& BusyState() { return busy_; }
    bool StopRequested() const { return shared_.stop.load(); }
    // Percentage of the queued records handed to workers.
    int Progress() const { return shared_.progress.load(); }
    // "%Y-%m-%d %H:%M:%S" of the last finished run; empty before the first.
    std::string LastTested() const;
    // Proxies being tested at once by the pass in progress: its probes that
    // took a record so far.
    int WorkerCount() const;
    bool RetryMode() const { return retryMode_.load() != 0; }
    int RetryCounter() const { return retryCounter_.load(); }

private:
    // Start a run: the checks and state changes on the caller's thread.
    // False when no run starts (no test item, no judge, a stop in progress).
    bool PrepareStart(bool retry, bool byCommand);
    // A run started by a command: takes the settings, prepares and launches
    // the run thread.
    void StartByCommand(bool retry);
    void RunBody(bool retry);
    // One pass; false when the user stopped on a judge or network error.
    bool RunPass(bool retry);
    // The https page and the mail server of a run with those items; false
    // (with the refusal shown) when the settings name none that is usable.
    bool TakeTunnelTargets();
    bool JudgePhase(bool retry, const WebConnection& connection);
    bool SpeedPhase(const WebConnection& connection);
    // The https page fetched directly; a failure is told and either stops
    // the run or leaves the https item out of it.
    bool HttpsPhase();
    // Logs text, which says what page needed before the run failed, and
    // asks whether to stop; true when the run stops.
    bool StopsAfterPageFailure(const std::string& text, const char* stopText);
    void UserStoppedOnError(const char* logText);
    void PrepareRecords();
    void StartWorkers();
    void WaitForWorkers();
    void EndWorkers();
    void EndOfRun(bool stopped, const std::string& summary);
    // The records of a fed pass become the list.
    void JoinFedRecords();
    void StopThreadBody();
    void FillWithTimedOut();
    bool QueueIsWholeList() const { return list_.queue.size() == list_.view.size(); }
    bool AnyTestItem() const;
    void SetStopEvent();
    void ResetStopEvent();
    // Waits for a run thread that has ended or is about to.
    void JoinRunThread();

    CProxyList& list_;
    CSettings& settings_;
    std::atomic<int>& busy_;
    IUserInterface& ui_;
    ITestRunHost& host_;

    // The settings of this run: taken when a command starts it; the judge
    // and speed phases reduce the test items in it (and in settings_).
    CSettings run_;
    RunShared shared_;
    ServerPair serverPair_;  // kept for the life of the window

    std::atomic<int> retryMode_{0};
    std::atomic<int> retryCounter_{0};
    int startTime_ = 0;
    mutable std::mutex lastTestedLock_;
    std::string lastTested_;
    std::atomic<int> timerTicks_{0};
    std::atomic<bool> shutDown_{false};

    // The StopTesting event, and the end of workers, wake the run thread.
    std::mutex signalLock_;
    std::condition_variable signal_;
    bool stopEvent_ = false;

    mutable std::mutex engineLock_;           // WorkerCount() against the run thread
    std::unique_ptr<ProbeEngine> engine_;     // the pass in progress
    bool engineEnded_ = false;                // under signalLock_
    std::chrono::milliseconds workerStartGap_;
    int concurrencyLimit_;
    bool judgePinned_ = false;
    bool speedPagePinned_ = false;
    std::atomic<bool> descriptorLimitLogged_{false};

    std::mutex threadLock_;  // guards the two thread handles
    std::thread runThread_;
    std::thread stopThread_;
};
