#include "probes/TestRun.h"

#include <algorithm>
#include <chrono>

#include "platform/DescriptorLimit.h"
#include "probes/HttpsPageCheck.h"
#include "probes/Judge.h"
#include "probes/LocalClock.h"
#include "probes/RunLogText.h"

namespace {

// The most proxies the window's pass tests at once, whatever MaxThread says.
constexpr int kWindowConcurrencyLimit = 1000;
// Workers start this far apart, so a large MaxThread ramps up over a few
// seconds and no worker starts once the queue is handed out.
constexpr auto kWorkerStartGap = std::chrono::milliseconds(50);
// Timer 1 saves the list on every 181st tick, about every three minutes.
constexpr int kTicksPerSave = 180;

TunnelCounts CountTunnelResults(const std::vector<CProxyRecord*>& records) {
    TunnelCounts counts;
    for (const CProxyRecord* record : records) {
        counts.https += record->https == kHttpsYes;
        counts.email += record->email == 1;
        counts.intercepted += record->https == kHttpsIntercepted;
    }
    return counts;
}

}  // namespace

CTestRun::CTestRun(CProxyList& list, CSettings& settings, std::atomic<int>& busyState, IUserInterface& ui,
                   ITestRunHost& host)
    : list_(list),
      settings_(settings),
      busy_(busyState),
      ui_(ui),
      host_(host),
      shared_(list.queue, list.view, list.working, list.anonymous),
      workerStartGap_(kWorkerStartGap),
      concurrencyLimit_(kWindowConcurrencyLimit) {
    shared_.reportRow = [this](int row) { host_.RedrawRow(row); };
}

CTestRun::~CTestRun() { Shutdown(); }

bool CTestRun::TestAll() {
    if (shutDown_ || busy_ != kBusyIdle) return false;
    ui_.ClearLog();
    host_.RemoveDuplicates();
    list_.queue = list_.view;
    if (!list_.queue.empty() || shared_.feed) StartByCommand(false);
    return true;
}

bool CTestRun::TestSelected(const std::vector<int>& rows) {
    if (shutDown_ || busy_ != kBusyIdle) return false;
    if (rows.empty()) return TestAll();
    list_.queue.clear();
    for (int row : rows) {
        if (row >= 0 && static_cast<std::size_t>(row) < list_.view.size()) list_.queue.push_back(list_.view[row]);
    }
    if (!list_.queue.empty()) {
        ui_.ClearLog();
        retryCounter_ = settings_.RetryTimes;
        StartByCommand(false);
    }
    host_.ScheduleStatusRefresh();
    return true;
}

bool CTestRun::RetryTimeouts() {
    if (shutDown_ || busy_ != kBusyIdle) return false;
    ui_.ClearLog();
    retryCounter_ = settings_.RetryTimes;
    FillWithTimedOut();
    if (!list_.queue.empty()) StartByCommand(true);
    host_.ScheduleStatusRefresh();
    return true;
}

bool CTestRun::Stop() {
    int state = busy_.load();
    if (state != kBusyTesting && state != kBusyAutoRefresh) return false;
    if (!shared_.stop.load()) {
        // The run's own end moves 1 to 0 the same way; whoever is first wins,
        // so a stop that comes too late changes nothing.
        if (!busy_.compare_exchange_strong(state, kBusyStopping)) return false;
        shared_.stop = true;
        SetStopEvent();
        std::thread previous;
        {
            std::lock_guard<std::mutex> lock(threadLock_);
            previous = std::move(stopThread_);
        }
        if (previous.joinable()) previous.join();  // it ended before the busy state could return to 1
        std::lock_guard<std::mutex> lock(threadLock_);
        stopThread_ = std::thread(&CTestRun::StopThreadBody, this);
    }
    host_.StopAutoRefresh();
    return true;
}

void CTestRun::StopThreadBody() {
    JoinRunThread();
    list_.queue.clear();
    shared_.stop = false;
    busy_ = kBusyIdle;
}

void CTestRun::Shutdown() {
    if (shutDown_.exchange(true)) return;
    shared_.stop = true;
    SetStopEvent();
    std::thread stopThread;
    {
        std::lock_guard<std::mutex> lock(threadLock_);
        stopThread = std::move(stopThread_);
    }
    if (stopThread.joinable()) stopThread.join();
    JoinRunThread();
}

void CTestRun::JoinRunThread() {
    std::thread run;
    {
        std::lock_guard<std::mutex> lock(threadLock_);
        run = std::move(runThread_);
    }
    if (run.joinable()) run.join();
}

void CTestRun::OnTimer1Tick() {
    if (++timerTicks_ > kTicksPerSave) {
        timerTicks_ = 0;
        host_.SaveListFile();
    }
}

std::string CTestRun::LastTested() const {
    std::lock_guard<std::mutex> lock(lastTestedLock_);
    return lastTested_;
}

void CTestRun::FillWithTimedOut() {
    list_.queue.clear();
    for (CProxyRecord* record : list_.view) {
        if (record->status == kStatusBad || record->status == kStatusUnknown) list_.queue.push_back(record);
    }
}

bool CTestRun::AnyTestItem() const {
    return run_.TestCountry || run_.TestDelay || run_.TestAnon || run_.TestSSL || run_.TestEmail;
}

void CTestRun::SetStopEvent() {
    std::lock_guard<std::mutex> lock(signalLock_);
    stopEvent_ = true;
    signal_.notify_all();
}

void CTestRun::ResetStopEvent() {
    std::lock_guard<std::mutex> lock(signalLock_);
    stopEvent_ = false;
}

void CTestRun::StartByCommand(bool retry) {
    // The last run's thread may still be returning from its end; it reads the
    // run's settings until then.
    JoinRunThread();
    run_ = settings_;
    if (!PrepareStart(retry, true)) return;
    std::lock_guard<std::mutex> lock(threadLock_);
    runThread_ = std::thread(&CTestRun::RunBody, this, retry);
}

bool CTestRun::PrepareStart(bool retry, bool byCommand) {
    if (!AnyTestItem()) {
        ui_.Message(kNoTestItemText);
        return false;
    }
    if (run_.TestAnon && (run_.ProxyJudge.empty() || shared_.stop)) return false;
    if (byCommand && !TakeTunnelTargets()) return false;
    // The run looks up no countries itself (records get theirs when they are
    // added); it only makes sure the database is there.  An automatic retry
    // pass does not open it again.
    if (run_.TestCountry && byCommand && !host_.OpenCountryDatabase()) {
        ui_.Message(kCountryDatabaseErrorText);
        run_.TestCountry = 0;
        settings_.TestCountry = 0;
    }

    host_.StartProgressTimer();
    host_.ShowBusyAnimation();
    if (byCommand) {
        busy_ = kBusyTesting;
        // An automatic retry keeps the stop flag and event: a stop that came
        // in just before the retry pass must end the run.
        shared_.stop = false;
        ResetStopEvent();
    }
    shared_.progress = 0;
    retryMode_ = retry ? 1 : 0;
    if (!retry && QueueIsWholeList()) retryCounter_ = 0;

    const int queueSize = static_cast<int>(list_.queue.size());
    // A retry started by the command measures its own duration; automatic
    // passes count from the first pass.
    if (byCommand) startTime_ = LocalSecondsOfDay();
    if (retry) {
        ui_.Log(RetryingText(queueSize));
    } else {
        ui_.Log(RunHeadText(run_, queueSize, LocalTimeText("%H:%M:%S")));
        std::string network = NetworkCheckText(run_);
        if (!network.empty()) ui_.Log(network);
    }
    return true;
}

void CTestRun::RunBody(bool retry) {
    for (;;) {
        if (!RunPass(retry)) return;

        const int duration = DayClockDuration(startTime_, LocalSecondsOfDay());
        const std::string now = LocalTimeText("%H:%M:%S");
        const bool stopped = shared_.stop;
        const int working = list_.working;
        const int anonymous = list_.anonymous;
        const std::string tunnels = TunnelCountsText(run_, CountTunnelResults(list_.view));

        if (!stopped && !shutDown_ && run_.RetryTimes > 0 && (run_.TestDelay || run_.TestAnon) &&
            retryCounter_ < run_.RetryTimes) {
            ++retryCounter_;
            ui_.Log(RoundFinishedText(now, duration, working, anonymous) + tunnels);
            retryMode_ = 1;
            FillWithTimedOut();
            if (!list_.queue.empty() && PrepareStart(true, false)) {
                retry = true;
                continue;
            }
        }
        EndOfRun(stopped, RunSummaryText(stopped, now, duration, working, anonymous) + tunnels);
        return;
    }
}

bool CTestRun::RunPass(bool retry) {
    WebConnection connection = WebConnectionFrom(run_, [this] { return host_.SystemProxy(); });
    // A stop cuts the direct judge and speed target fetches short.
    connection.cancel = &shared_.stop;
    if (run_.TestAnon && !JudgePhase(retry, connection)) return false;
    // A stop during a check ends the pass before the records are reset, so
    // their last results survive.
    if (run_.TestDelay && !shared_.stop && !SpeedPhase(connection)) return false;
    // The store is read once per pass: loading it costs far more than a
    // handshake.
    shared_.tls = run_.TestSSL ? TlsClientContext::FromSystemStore() : nullptr;
    if (run_.TestSSL && !retry && !shared_.stop && !HttpsPhase()) return false;
    if (!shared_.stop) {
        if (AnyTestItem()) PrepareRecords();
        if (!retry) ui_.Log(QueueIsWholeList() ? kVerifyAllText : kVerifySelectedText);
        shared_.settings = run_;
        {
            std::lock_guard<std::mutex> lock(shared_.dispatchLock);
            shared_.dispatchIndex = 0;
        }
        StartWorkers();
        WaitForWorkers();
        EndWorkers();
    }
    if (shared_.feed) JoinFedRecords();
    return true;
}

bool CTestRun::TakeTunnelTargets() {
    if (run_.TestSSL && !ParseHttpsUrl(run_.TestSSLUrl, shared_.httpsTarget)) {
        ui_.Message(kHttpsUrlRefusedText);
        return false;
    }
    shared_.httpsTarget.keyword = run_.TestSSLKeyword;
    if (run_.TestEmail && !ParseMailHost(run_.TestEmailHost, shared_.mailTarget)) {
        ui_.Message(kMailHostRefusedText);
        return false;
    }
    return true;
}

bool CTestRun::JudgePhase(bool retry, const WebConnection& connection) {
    const SaveSettingsHook saveJudge = [this](const CSettings& updated) { host_.SaveNewJudge(updated.ProxyJudge); };
    const bool usable =
        judgePinned_ ? CheckJudge(run_.ProxyJudge, shared_.judge, kJudgeFetchSeconds, connection.cancel) == kJudgeUsable
                     : EnsureJudge(run_, shared_.judge, connection, saveJudge) == 0;
    if (!usable) {
        if (shared_.stop) return true;  // cut short by Stop: no network question
        const std::string text =
            judgePinned_ ? PinnedJudgeFailedText(run_.ProxyJudge) : std::string(kNoInternetText) + kFirewallText;
        if (StopsAfterPageFailure(text, kJudgeStopText)) return false;
        run_.TestAnon = 0;
        run_.TestDelay = 1;
        host_.UseSpeedTestOnly();
    } else if (!retry) {
        ui_.Log("Proxyjudge: " + run_.ProxyJudge + "\r\n");
    }
    // Taken after the check: the judge update may have replaced the judge.
    shared_.judgeHost = JudgeHostOf(run_.ProxyJudge);
    return true;
}

bool CTestRun::SpeedPhase(const WebConnection& connection) {
    const ServerPair builtIn{run_.TestAgainstUrl, run_.TestAgainstKeyword};
    // A pinned page is the built-in pair: no list service's page replaces it.
    if (EnsureServerPair(serverPair_, speedPagePinned_ ? std::string() : run_.VendorSite, builtIn, connection) != 0) {
        if (shared_.stop) return true;  // cut short by Stop: no network question
        if (StopsAfterPageFailure(std::string(kNoInternetText) + kAllDeadText, kNetworkStopText)) return false;
    }
    shared_.speedUrl = serverPair_.url;
    shared_.speedKeyword = serverPair_.keyword;
    shared_.speedHost = HostOfTestUrl(serverPair_.url, true);
    return true;
}

bool CTestRun::HttpsPhase() {
    const std::string problem = HttpsPageProblem(shared_.httpsTarget, shared_.tls.get(), kPairFetchSeconds);
    if (problem.empty() || shared_.stop) return true;
    if (StopsAfterPageFailure(HttpsPageProblemText(run_.TestSSLUrl, problem), kNetworkStopText)) return false;
    ui_.Log(kHttpsItemLeftOutText);
    run_.TestSSL = 0;
    shared_.tls = nullptr;
    return true;
}

bool CTestRun::StopsAfterPageFailure(const std::string& text, const char* stopText) {
    ui_.Log(text);
    if (!shutDown_ && !ui_.Ask(text + kStopNowQuestion)) return false;
    UserStoppedOnError(stopText);
    return true;
}

void CTestRun::UserStoppedOnError(const char* logText) {
    ui_.Log(logText);
    host_.StopProgressTimer();
    // Asked while still busy, so that no new run can start and wait for this
    // thread while the window is showing the question.
    if (!shutDown_ && (run_.ProxyOption == 1 || run_.ProxyOption == 2) && ui_.Ask(kDirectConnectionQuestion))
        host_.OpenDownloadConnectionPage();
    int testing = kBusyTesting;
    busy_.compare_exchange_strong(testing, kBusyIdle);
    host_.ScheduleStatusRefresh();
}

void CTestRun::PrepareRecords() {
    if (QueueIsWholeList()) {
        list_.working = 0;
        list_.anonymous = 0;
        list_.switchCount = 0;
    } else {
        for (CProxyRecord* record : list_.queue) {
            if (record->anonymity == kLevelElite || record->anonymity == kLevelAnonymous) --list_.anonymous;
            if (record->status == kStatusGood) --list_.working;
        }
    }
    const TestItems items = run_.Items();
    for (CProxyRecord* record : list_.queue) record->ResetForTest(items);
    host_.RedrawVisibleRows();
}

int CTestRun::WorkerCount() const {
    std::lock_guard<std::mutex> lock(engineLock_);
    return engine_ ? engine_->Started() : 0;
}

void CTestRun::StartWorkers() {
    {
        std::lock_guard<std::mutex> lock(signalLock_);
        engineEnded_ = false;
    }
    // A probe whose socket cannot be opened would report its proxy dead, so
    // no more proxies are tested at once than the open-file limit leaves
    // room for.
    const long softLimit = DescriptorSoftLimit();
    const int wanted = std::min(run_.MaxThread, concurrencyLimit_);
    const int places = std::min(wanted, WorkersWithinDescriptorLimit(softLimit));
    if (places < wanted && !descriptorLimitLogged_.exchange(true))
        ui_.Log(DescriptorLimitText(softLimit, run_.MaxThread, places));
    // The places past the limit would have opened only after limit start
    // gaps, and only with records left to hand out.
    const bool overLimit = run_.MaxThread > concurrencyLimit_ && static_cast<int>(shared_.queue.size()) > concurrencyLimit_;
    auto engine = std::make_unique<ProbeEngine>(shared_);
    engine->Start(places, workerStartGap_, [this] {
        std::lock_guard<std::mutex> lock(signalLock_);
        engineEnded_ = true;
        signal_.notify_all();
    });
    {
        std::lock_guard<std::mutex> lock(engineLock_);
        engine_ = std::move(engine);
    }
    if (overLimit && !shutDown_) ui_.Message(kMaxThreadText);
}

void CTestRun::WaitForWorkers() {
    std::unique_lock<std::mutex> lock(signalLock_);
    signal_.wait(lock, [&] { return stopEvent_ || engineEnded_; });
}

void CTestRun::EndWorkers() {
    // After a stop every probe still waiting on a proxy ends at once.
    if (shared_.stop) engine_->Kill();
    engine_->Join();
    std::lock_guard<std::mutex> lock(engineLock_);
    engine_.reset();
}

void CTestRun::JoinFedRecords() {
    const std::vector<CProxyRecord*> records = shared_.feed->TakeAll();
    shared_.feed = nullptr;
    list_.master.reserve(list_.master.size() + records.size());
    for (CProxyRecord* record : records) list_.Append(std::unique_ptr<CProxyRecord>(record));
    // Fed records took their rows from their place in the feed.
    list_.view = list_.master;
    list_.queue = list_.master;
}

void CTestRun::EndOfRun(bool stopped, const std::string& summary) {
    retryMode_ = 0;
    retryCounter_ = 0;
    ui_.Log(summary);
    host_.StopProgressTimer();
    host_.RebuildSwitchList();
    host_.CheckListChanged();
    {
        std::lock_guard<std::mutex> lock(lastTestedLock_);
        lastTested_ = LocalTimeText("%Y-%m-%d %H:%M:%S");
    }
    host_.RedrawVisibleRows();
    if (run_.AutoSort && QueueIsWholeList()) host_.SortBySpeed();
    list_.queue.clear();
    host_.SaveListFile();
    // Idle only once the list work above is done, so that no command changes
    // the list while it is sorted and saved.  After a stop the stop thread
    // returns the busy state to 0.
    int testing = kBusyTesting;
    busy_.compare_exchange_strong(testing, kBusyIdle);
    host_.ScheduleStatusRefresh();
    if (!stopped) host_.ShowTrayBalloon(kFinishedBalloonText);
    // Here the check is about the open-file limit, so it comes back only
    // while that limit is short of what MaxThread needs.
    if (!shutDown_ && run_.CheckSystem == 0 && !DescriptorLimitCovers(DescriptorSoftLimit(), run_.MaxThread))
        host_.RunSystemCheck();
}
