#include "probes/RecordProbe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "probes/EmailProbe.h"
#include "probes/HttpsProbe.h"
#include "probes/SpeedTarget.h"

namespace {

constexpr std::size_t kKeptResponseCapacity = 64 * 1024;

// How long a place of a fed pass waits before it looks for new records again.
constexpr auto kShortestStarvedWait = std::chrono::milliseconds(1);
constexpr auto kLongestStarvedWait = std::chrono::milliseconds(128);

constexpr char kBrowserHeaders[] =
    "Proxy-Connection: keep-alive\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; rv:2.0.1) Gecko/20100101 Firefox/4.0.1\r\n";

// The most one receive of a reply takes.
constexpr std::size_t kPieceSize = 1399;

template <class Field>
void Store(Field& field, int value) {
    std::atomic_ref<Field>(field).store(static_cast<Field>(value), std::memory_order_relaxed);
}

}  // namespace

CRecordProbe::CRecordProbe(RunShared& shared) : shared_(shared) {}

Task<Nothing> CRecordProbe::TestRecords(const std::function<void()>& started) {
    const CSettings& settings = shared_.settings;
    auto starved = kShortestStarvedWait;
    bool anyTaken = false;
    for (;;) {
        if (shared_.stop.load() || Killed()) break;
        std::size_t item = 0, queuedCount = 0;
        CProxyRecord* queued = nullptr;
        RecordFeed::Take fed = RecordFeed::Take::kEnded;
        {
            std::lock_guard guard(shared_.dispatchLock);
            // A fed queue grows here, so it is read only under the lock.
            if (shared_.feed && static_cast<std::size_t>(shared_.dispatchIndex) >= shared_.queue.size())
                fed = shared_.feed->MoveInto(shared_.queue);
            if (shared_.dispatchIndex >= 0 && static_cast<std::size_t>(shared_.dispatchIndex) < shared_.queue.size()) {
                item = static_cast<std::size_t>(shared_.dispatchIndex++);
                queued = shared_.queue[item];
                queuedCount = shared_.queue.size();
            }
        }
        if (!queued && fed == RecordFeed::Take::kLater) {
            // The reader is behind: look again soon, less often the longer it takes.
            // How the wait ended does not matter: a stop or kill is seen at the top.
            co_await EventLoop::Current()->SleepUntil(EventLoop::Clock::now() + starved);
            starved = std::min(starved * 2, kLongestStarvedWait);
            continue;
        }
        if (!queued) break;
        starved = kShortestStarvedWait;
        if (!anyTaken && started) started();
        anyTaken = true;
        proxy_ = ProxyEndpoint(queued->AddressText(), queued->kind);
        currentRow_ = static_cast<int>(queued->index);
        shared_.progress.store(static_cast<int>(item * 100 / queuedCount));
        probeLatency_ = -2;
        // The list changed under the pass: this row is gone.
        if (!shared_.feed && (currentRow_ < 0 || static_cast<std::size_t>(currentRow_) >= shared_.view.size())) break;
        CProxyRecord* record = shared_.feed ? queued : shared_.view[static_cast<std::size_t>(currentRow_)];

        int latency = 0, anonymity = 0, https = 0, email = 0;
        if (settings.TestDelay) latency = co_await SpeedProbe();
        if (settings.TestAnon) anonymity = co_await AnonymityProbe();
        if (settings.TestSSL) https = co_await HttpsProbe();
        if (settings.TestEmail) email = co_await EmailProbe();
        // A killed probe was broken off midway: its results mean nothing,
        // and the counters count only what is kept.
        if (Killed()) break;
        if (settings.TestDelay) Store(record->latency, latency);
        if (settings.TestAnon) Store(record->anonymity, anonymity);
        if (settings.TestSSL) Store(record->https, https);
        if (settings.TestEmail) Store(record->email, email);
        // The kind a proxy of kind Detect was found to be.
        if (proxy_.kind != record->kind) std::atomic_ref<ProxyKind>(record->kind).store(proxy_.kind);
        if (settings.TestAnon && (anonymity == kLevelElite || anonymity == kLevelAnonymous)) ++shared_.anonymous;
        if (record->status != kStatusActive && record->Evaluate(settings.Items())) ++shared_.working;
        if (shared_.reportRow) shared_.reportRow(currentRow_);
        if (shared_.stop.load()) break;
    }
    co_return Nothing{};
}

PlainRequest CRecordProbe::SpeedRequest() const {
    const CSettings& settings = shared_.settings;
    const std::string& url = settings.TestAgainst ? settings.TestAgainstUrl : shared_.speedUrl;
    std::string host = settings.TestAgainst ? HostOfTestUrl(settings.TestAgainstUrl, false) : shared_.speedHost;
    return PlainRequest{url, host, ""};
}

PlainRequest CRecordProbe::JudgeRequest() const {
    const CSettings& settings = shared_.settings;
    return PlainRequest{settings.ProxyJudge, shared_.judgeHost, settings.SimulateBrowser ? kBrowserHeaders : ""};
}

Task<int> CRecordProbe::SpeedProbe() {
    const CSettings& settings = shared_.settings;
    PlainRequest request = SpeedRequest();
    // A steady clock: a wall clock set back or forward during the probe
    // (midnight, daylight saving, time sync) would falsify the latency.
    auto started = std::chrono::steady_clock::now();
    co_await Transport(request);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const std::string& keyword = settings.TestAgainst ? settings.TestAgainstKeyword : shared_.speedKeyword;
    // A reply within the first millisecond still counts as measured: the
    // list shows no speed at all for a latency of 0.
    if (pathStep_ == ProbeStep::kNeedsLogin) {
        probeLatency_ = kNeedsLogin;
    } else {
        probeLatency_ = response_.find(keyword) != std::string::npos ? std::max(1, static_cast<int>(elapsed.count())) : -1;
    }
    co_return probeLatency_;
}

Task<int> CRecordProbe::AnonymityProbe() {
    if (probeLatency_ == -1 || probeLatency_ == kNeedsLogin) co_return -1;
    PlainRequest request = JudgeRequest();
    bool strict = shared_.settings.StrictTest != 0;
    // A proxy that adds headers is judged by them; one that only carries
    // bytes (SOCKS) only by the address the judge sees.
    auto decide = [&] {
        return ForwardsRequests(proxy_.kind) ? DecideAnonymity(response_, shared_.judge, strict, judgeValues_)
                                             : DecideTunnelAnonymity(response_, shared_.judge, judgeValues_);
    };
    co_await Transport(request);
    int level = decide();
    if (level == -1 && !Killed() && pathStep_ != ProbeStep::kNeedsLogin) {
        co_await Transport(request);
        level = decide();
    }
    co_return level;
}

Task<int> CRecordProbe::HttpsProbe() {
    return RunHttpsProbe(socket_, proxy_, shared_.httpsTarget, shared_.tls.get(), shared_.settings.Timeout);
}

Task<int> CRecordProbe::EmailProbe() {
    return RunEmailProbe(socket_, proxy_, shared_.mailTarget, shared_.settings.Timeout);
}

Task<Nothing> CRecordProbe::Transport(const PlainRequest& request) {
    // A hostile proxy's megabyte is not kept for the rest of the pass.
    if (response_.capacity() > kKeptResponseCapacity) std::string().swap(response_);
    response_.clear();
    ProbeSocketCloser closer(socket_);
    const int timeout = shared_.settings.Timeout;
    std::string piece;
    pathStep_ = co_await OpenProxyPath(socket_, proxy_, request.HostPort(), Passage::kRequest,
                                       std::max(timeout, 0) * 1000, ProbeDeadline(timeout), piece);
    if (pathStep_ != ProbeStep::kDone) co_return Nothing{};
    const std::string text = request.Text(ForwardsRequests(proxy_.kind));
    const ProbeStep sent = co_await socket_.SendAll(text);
    if (sent != ProbeStep::kDone) co_return Nothing{};
    // Every wait is limited by Timeout, and the whole reply by twice Timeout:
    // a proxy that drips a byte now and then would otherwise restart the
    // limit with each byte and hold the worker, and so the run, for ever.
    socket_.LimitDeadline(ProbeSocket::Clock::now() + std::chrono::seconds(2 * std::max(timeout, 0)));
    std::size_t received = 0;
    while (received < kProbeResponseLimit) {
        piece.clear();
        const ProbeStep step = co_await socket_.ReceiveSome(piece, kPieceSize);
        if (step != ProbeStep::kDone) break;
        received += piece.size();
        // Text up to the first NUL of each piece, as the judge parse reads text.
        response_.append(piece.data(), strnlen(piece.data(), piece.size()));
    }
    co_return Nothing{};
}
