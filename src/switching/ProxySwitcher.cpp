/*
 * Implements the start, close, apply and list-change parts of CProxySwitcher. A change of the
 * active proxy flows through ApplyActiveChange, which marks, redraws and logs the record, hands
 * the state to NotifyFirefox (a queued push) and ApplySystemProxy (the desktop through
 * CDesktopProxyChanger), then restarts the watch. List edits go through ForgetRecords before
 * deletion and through ListChanged or ListJoined after it. When the active record is missing from
 * the records looked at, GoDirect clears it, and both Firefox and the desktop go direct. Checker
 * answers and add-on greetings arrive as tasks posted to the window thread, guarded by a weak
 * pointer to alive_.
 */
#include "switching/ProxySwitcher.h"

#include <algorithm>
#include <unordered_set>

#include "browser/LoopbackOwner.h"


namespace {
std::string SetActiveLine(const CProxyRecord& record, bool automatic) {
    return std::string(automatic ? "[Auto] " : "") + "Set " + record.AddressText() + " as current active proxy.\r\n";
}

const char* const kRemovedLine =
    "Current active proxy is removed from the list.\r\nYou are now using direct connection.\r\n";
}  // namespace

// desktop_ and the Firefox members read options_, which is declared before them and is therefore
// already moved in.
CProxySwitcher::CProxySwitcher(CProxyList& list, const CSettings& settings, IUserInterface& ui, ISwitchHost& host,
                               std::unique_ptr<ISystemProxy> desktop, SwitcherOptions options)
    : list_(list),
      settings_(settings),
      ui_(ui),
      host_(host),
      options_(std::move(options)),
      desktop_(std::move(desktop), options_.rememberedDesktopFile),
      // The log takes lines from any thread.
      notifier_(options_.firefox, [this](const std::string& text) { ui_.Log(text); }),
      listener_(options_.firefox) {
    // The checker's thread answers at any time; each answer is posted to the window thread and
    // dropped there if the switcher was destroyed before the task ran.
    std::weak_ptr<int> alive = alive_;
    checker_ = std::make_unique<CSwitchChecker>(options_.speedCheck, [this, alive](const SwitchProbeResult& result) {
        host_.PostToWindowThread([this, alive, result] {
            if (alive.lock()) OnProbeResult(result);
        });
    });
}

// The checker, the automatic thread and the listener thread are ended while this object is still
// whole.
CProxySwitcher::~CProxySwitcher() {
    checker_.reset();
    autoFlag_ = false;
    JoinAutoThread();
    listener_.Stop();
    // The notifier delivers what is still queued (the direct state of the
    // close) when it is destroyed after this body.
}

// ---------------------------------------------------------------- start/close

void CProxySwitcher::RestoreFromList() {
    // If several records have status kStatusActive, the last one in master order wins; no removal
    // is pending at start.
    active_ = nullptr;
    activeRemoved_ = false;
    for (CProxyRecord* record : list_.master)
        if (record->status == kStatusActive) active_ = record;
    RebuildSwitchList();
}

// With no restored proxy, ApplySystemProxy calls PutBack, which changes the desktop only if it
// still holds the proxy an earlier run left there.
void CProxySwitcher::ApplyStartState() {
    NotifyFirefox();
    ApplySystemProxy();
    RestartWatch();
}

bool CProxySwitcher::StartFirefoxListener() {
    std::weak_ptr<int> alive = alive_;
    // The greeting comes on the listener's thread; it is posted to the window thread and ignored
    // once the switcher is gone.
    const bool started = listener_.Start([this, alive] {
        host_.PostToWindowThread([this, alive] {
            if (alive.lock()) NotifyFirefox();
        });
    });
    const FirefoxEndpoints& ports = options_.firefox;
    // The port's owner is looked up only when binding failed; a port held by another user is
    // logged, and one held by this user is not.
    const std::optional<uid_t> owner = started ? std::nullopt : LoopbackListenerOwner(ports.host, ports.greetingPort);
    if (owner && !OwnedByThisUser(owner))
        ui_.Log(PortOfAnotherUserText(ports.host, ports.greetingPort,
                                      "Vantor does not hear Firefox start there and updates it at the next change.\r\n"));
    return started;
}

void CProxySwitcher::OnSettingsChanged() {
    // interval_ is atomic because the automatic thread reads it; a check round under way is left
    // running rather than replaced by a fresh watch.
    interval_ = settings_.SwitchInterval;
    ListChanged();
    if (!round_) RestartWatch();
}

void CProxySwitcher::OnClose() {
    // A switch after this point would put the desktop back on a proxy.
    StopAutoSwitching();
    // Joined before GoDirect, so the automatic thread is no longer running when the desktop goes
    // back.
    JoinAutoThread();
    GoDirect();
}

void CProxySwitcher::GoDirect() {
    // Cleared here as well, because NotifyFirefox returns without touching it when ChangeFFProxy
    // is 0.
    firefoxMode_ = 0;
    active_ = nullptr;
    activeRemoved_ = false;
    DropChecks();
    NotifyFirefox();
    ApplySystemProxy();
}

// ------------------------------------------------------------- apply a change

void CProxySwitcher::NotifyFirefox() {
    // With the option off, no push is queued and firefoxMode_ stays as it was.
    if (settings_.ChangeFFProxy == 0) return;
    firefoxMode_ = active_ ? 1 : 0;
    // Mode 1 carries the active proxy's address and kind; mode 0 tells the add-on to go direct.
    notifier_.Push(active_ ? FirefoxStateMessage(1, active_->ip, active_->port, active_->kind)
                           : FirefoxStateMessage(0, "", ""));
}

void CProxySwitcher::ApplySystemProxy() {
    if (settings_.ChangeIEProxy == 0) {
        // Turning the option off must not strand the desktop on a proxy this
        // program set: once no proxy is active, that setting is undone.
        if (!active_) desktop_.PutBack();
        return;
    }
    // Logged once; toldNoDesktop_ is never cleared in this file.
    if (!desktop_.Desktop().Available()) {
        if (!toldNoDesktop_)
            ui_.Log("No desktop proxy setting was found; the system proxy setting is left unchanged.\r\n");
        toldNoDesktop_ = true;
        return;
    }
    if (active_) {
        // The list keeps addresses as they were written, 999.1.2.3:99999
        // too; the desktop refuses those, and must then neither stay on the
        // previous proxy nor be reported as following the new one.
        if (!desktop_.SetProxy(active_->AddressText(), DesktopProtocolOf(active_->kind))) {
            // PutBack also forgets the remembered setting, so the next accepted proxy saves the
            // user's values afresh.
            desktop_.PutBack();
            ui_.Log("The desktop proxy setting refused " + active_->AddressText() +
                    "; the desktop is back on its own setting.\r\n");
        }
    } else {
        // The user's setting returns only if the desktop still holds this program's proxy.
        desktop_.PutBack();
    }
}

void CProxySwitcher::ApplyActiveChange() {
    if (active_) {
        // The status is set before Redraw so that the row is drawn as active.
        active_->status = kStatusActive;
        Redraw(active_);
        ui_.Log(SetActiveLine(*active_, autoFlag_));
    } else {
        ui_.Log("You are not using any proxies now.\r\n");
    }
    host_.StartStatusRefresh();
    host_.StartTrayNotice();
    NotifyFirefox();
    ApplySystemProxy();
    RestartWatch();
}

// ---------------------------------------------------------------- list changes

void CProxySwitcher::ForgetRecords(const std::vector<CProxyRecord*>& records) {
    // A set makes each membership test below constant time.
    std::unordered_set<const CProxyRecord*> gone(records.begin(), records.end());
    if (active_ && gone.count(active_)) {
        active_ = nullptr;
        // Lets the following ListChanged report the removal even though active_ is already null.
        activeRemoved_ = true;
    }
    std::erase_if(switchList_, [&gone](CProxyRecord* r) { return gone.count(r) != 0; });
    // The proxy set by hand loses its pending check once its record is deleted.
    if (verifying_ && gone.count(verifying_)) verifying_ = nullptr;
    if (round_) {
        std::erase_if(round_->candidates, [&gone](CProxyRecord* r) { return gone.count(r) != 0; });
        // Positions shift; the round goes on from its start, skipping none
        // that remain untried (a tried one is marked and is no candidate).
        round_->next = 0;
        // Cleared so that no deleted record stays referenced by the round.
        if (gone.count(round_->pending)) round_->pending = nullptr;
    }
}

void CProxySwitcher::OnListEmptied() {
    StopAutoSwitching();
    DropChecks();
    switchList_.clear();
    // The removed line is logged only when there was an active proxy to lose.
    if (active_ || activeRemoved_) {
        ui_.Log(kRemovedLine);
        GoDirect();
    }
}

void CProxySwitcher::ListChanged() {
    TestItems items = settings_.Items();
    int working = 0;
    int anonymous = 0;
    for (size_t i = 0; i < list_.view.size(); ++i) {
        PrefetchAhead(list_.view, i);
        CProxyRecord* record = list_.view[i];
        // Anonymity values 1 and 2 both count as anonymous.
        if (record->anonymity == 1 || record->anonymity == 2) ++anonymous;
        if (record->Evaluate(items)) ++working;
    }
    list_.working = working;
    list_.anonymous = anonymous;
    KeepActiveAndSwitchList(list_.view);
}

void CProxySwitcher::ListJoined(const std::vector<CProxyRecord*>& earlier, int working, int anonymous) {
    list_.working = working;
    list_.anonymous = anonymous;
    // Records that came with the join are never active nor in the switch
    // list, so the records listed before decide both.
    KeepActiveAndSwitchList(earlier);
}

void CProxySwitcher::KeepActiveAndSwitchList(const std::vector<CProxyRecord*>& records) {
    FillSwitchList(records);
    // A null active_ is never found, so with activeRemoved_ set the removal is still reported and
    // GoDirect runs.
    const bool found = active_ && std::find(records.begin(), records.end(), active_) != records.end();
    if (!found && (active_ || activeRemoved_)) {
        ui_.Log(kRemovedLine);
        GoDirect();
    }
}

void CProxySwitcher::RebuildSwitchList() { FillSwitchList(list_.view); }

void CProxySwitcher::FillSwitchList(const std::vector<CProxyRecord*>& records) {
    switchList_.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        PrefetchAhead(records, i);
        CProxyRecord* record = records[i];
        // Records with status active or ready enter in the given order; statuses [ready, other,
        // active] give a list of the first and third records.
        if (record->status == kStatusActive || record->status == kStatusReady) switchList_.push_back(record);
    }
}

// -------------------------------------------------------------------- helpers

std::vector<CProxyRecord*> CProxySwitcher::SelectedRecords() {
    std::vector<CProxyRecord*> records;
    for (int row : host_.SelectedRows())
        if (row >= 0 && static_cast<size_t>(row) < list_.view.size()) records.push_back(list_.view[row]);
    return records;
}

void CProxySwitcher::Redraw(const CProxyRecord* record) {
    // record->index is tried first; when it no longer points at this record, the view is searched
    // linearly.
    size_t row = record->index;
    if (row >= list_.view.size() || list_.view[row] != record) {
        row = 0;
        while (row < list_.view.size() && list_.view[row] != record) ++row;
        if (row == list_.view.size()) return;  // filtered out of the view
    }
    host_.RedrawRow(static_cast<int>(row));
}

void CProxySwitcher::AppendToSwitchList(CProxyRecord* record) {
    // The linear scan keeps the switch list free of duplicates.
    for (CProxyRecord* member : switchList_)
        if (member == record) return;
    switchList_.push_back(record);
}
