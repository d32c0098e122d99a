// The check of a proxy before it becomes the desktop's proxy, the check of
// one set by hand, and the watch of the active proxy.  The probes run on
// the checker's thread; every decision is taken here, on the window thread.
#include <algorithm>
#include <atomic>

#include "switching/ProxySwitcher.h"
#include "switching/SwitchRules.h"

namespace {
constexpr char kNoneWorksText[] =
    "No proxy of the switch list passed its check; the desktop is back on your own connection setting.";

// A proxy is checked as its kind: a SOCKS proxy through its handshake, as
// the desktop and the browsers will speak to it.
ProxyEndpoint EndpointOf(const CProxyRecord& record) { return ProxyEndpoint(record.AddressText(), record.kind); }
}  // namespace

bool CProxySwitcher::InSwitchList(const CProxyRecord* record) const {
    return record && std::find(switchList_.begin(), switchList_.end(), record) != switchList_.end();
}

void CProxySwitcher::StartRound(const CProxyRecord* leaving) {
    SwitchRound round;
    round.fromWatch = leaving != nullptr;
    // The members after the active proxy in list order, then those before
    // it, and the active proxy itself last: a switch moves on when it can
    // and stays only when nothing else works.
    const auto at = std::find(switchList_.begin(), switchList_.end(), active_);
    const size_t start = at == switchList_.end() ? 0 : static_cast<size_t>(at - switchList_.begin()) + 1;
    for (size_t i = 0; i < switchList_.size(); ++i) {
        CProxyRecord* record = switchList_[(start + i) % switchList_.size()];
        if (record != leaving) round.candidates.push_back(record);
    }
    round_ = std::move(round);
    CheckNextCandidate();
}

void CProxySwitcher::CheckNextCandidate() {
    while (round_->next < round_->candidates.size()) {
        CProxyRecord* record = round_->candidates[round_->next++];
        if (!InSwitchList(record) || !Switchable(*record, AllowTransparent())) continue;
        round_->pending = record;
        checkTicket_ = ++ticket_;
        checker_->Check(checkTicket_, EndpointOf(*record), settings_);
        return;
    }
    NoCandidatePassed();
}

void CProxySwitcher::OnProbeResult(const SwitchProbeResult& result) {
    if (result.ticket == watchTicket_) {
        if (active_ && !round_ && active_->AddressText() == result.address) {
            TakeFoundKind(active_, result.kind);
            OnWatchResult(result.passed);
        }
        return;
    }
    if (result.ticket != checkTicket_) return;  // asked before a later choice
    checkTicket_ = 0;
    if (round_) {
        CProxyRecord* record = round_->pending;
        round_->pending = nullptr;
        // A record deleted meanwhile leaves only its address behind.
        if (record && (!InSwitchList(record) || record->AddressText() != result.address)) record = nullptr;
        if (record) TakeFoundKind(record, result.kind);
        if (record && result.passed) {
            round_.reset();
            toldNoneWorks_ = false;
            MakeActive(record);
            return;
        }
        if (record) MarkNotWorking(record);
        CheckNextCandidate();
        return;
    }
    if (verifying_ && verifying_ == active_ && active_->AddressText() == result.address) {
        TakeFoundKind(active_, result.kind);
        OnVerifyResult(active_, result.passed);
    }
    verifying_ = nullptr;
}

void CProxySwitcher::TakeFoundKind(CProxyRecord* record, ProxyKind found) {
    if (record->kind != ProxyKind::kDetect || found == ProxyKind::kDetect) return;
    // A test run's workers store found kinds the same way while the window
    // reads them.
    std::atomic_ref<ProxyKind>(record->kind).store(found);
    Redraw(record);
    if (record != active_) return;
    NotifyFirefox();
    ApplySystemProxy();
}

void CProxySwitcher::OnVerifyResult(CProxyRecord* record, bool passed) {
    if (passed) return;
    MarkNotWorking(record);
    const std::string text = "The proxy " + record->AddressText() + " you chose did not pass its check: the speed page "
                             "did not come through it within the time limit.";
    ui_.Log(text + "\r\n");
    host_.ShowTrayBalloon(text);
}

void CProxySwitcher::OnWatchResult(bool passed) {
    if (passed) {
        watchFailures_ = 0;
        return;
    }
    if (++watchFailures_ < std::max(1, settings_.WatchFailures)) return;
    CProxyRecord* failed = active_;
    const std::string failures =
        watchFailures_ == 1 ? "its check" : std::to_string(watchFailures_) + " checks in a row";
    const std::string text =
        "The active proxy " + failed->AddressText() + " failed " + failures + "; switching to the next working proxy.";
    ui_.Log("[Watch] " + text + "\r\n");
    host_.ShowTrayBalloon(text);
    MarkNotWorking(failed);
    StartRound(failed);
}

void CProxySwitcher::NoCandidatePassed() {
    round_.reset();
    ui_.Log(std::string(kNoneWorksText) + "\r\n");
    if (!toldNoneWorks_) host_.ShowTrayBalloon(kNoneWorksText);
    toldNoneWorks_ = true;
    if (!active_) return;
    active_->status = kStatusReady;
    Redraw(active_);
    active_ = nullptr;
    ApplyActiveChange();
}

void CProxySwitcher::MakeActive(CProxyRecord* record) {
    if (record == active_) return;  // still the best there is: the desktop stays as it is
    if (active_) {
        active_->status = kStatusReady;
        Redraw(active_);
    }
    active_ = record;
    ApplyActiveChange();
}

void CProxySwitcher::MarkNotWorking(CProxyRecord* record) {
    record->latency = kFailed;
    Redraw(record);
    ui_.Log(record->AddressText() + " did not pass its check and is marked as not working.\r\n");
}

void CProxySwitcher::VerifyActive() {
    if (!active_) return;
    verifying_ = active_;
    checkTicket_ = ++ticket_;
    checker_->Check(checkTicket_, EndpointOf(*active_), settings_);
}

void CProxySwitcher::RestartWatch() {
    watchFailures_ = 0;
    watchTicket_ = ++ticket_;
    checker_->Watch(watchTicket_, active_ ? EndpointOf(*active_) : ProxyEndpoint(""), settings_.WatchInterval, settings_);
}

void CProxySwitcher::DropChecks() {
    round_.reset();
    verifying_ = nullptr;
    checkTicket_ = 0;
}
