#include "switching/ProxySwitcher.h"

#include <chrono>
#include <unordered_set>

#include "switching/FirefoxAddon.h"
#include "switching/SystemProxySetting.h"

namespace {
constexpr auto kSlice = std::chrono::milliseconds(100);

std::string SetActiveLine(const CProxyRecord& record, bool automatic) {
    return std::string(automatic ? "[Auto] " : "") + "Set " + record.AddressText() + " as current active proxy.\r\n";
}

const char* const kRemovedLine =
    "Current active proxy is removed from the list.\r\nYou are now using direct connection.\r\n";
}  // namespace

CProxySwitcher::CProxySwitcher(CProxyList& list, const CSettings& settings, IUserInterface& ui, ISwitchHost& host,
                               std::unique_ptr<ISystemProxy> desktop, SwitcherOptions options)
    : list_(list),
      settings_(settings),
      ui_(ui),
      host_(host),
      desktop_(std::move(desktop)),
      options_(std::move(options)),
      notifier_(options_.firefox),
      listener_(options_.firefox) {}

CProxySwitcher::~CProxySwitcher() {
    autoFlag_ = false;
    JoinAutoThread();
    listener_.Stop();
    // The notifier delivers what is still queued (the direct state of the
    // close) when it is destroyed after this body.
}

// ---------------------------------------------------------------- start/close

void CProxySwitcher::RestoreFromList() {
    active_ = nullptr;
    activeRemoved_ = false;
    for (CProxyRecord* record : list_.master)
        if (record->status == kStatusActive) active_ = record;
    RebuildSwitchList();
}

void CProxySwitcher::ApplyStartState() {
    NotifyFirefox();
    ApplySystemProxy();
}

bool CProxySwitcher::StartFirefoxListener() {
    std::weak_ptr<int> alive = alive_;
    return listener_.Start([this, alive] {
        host_.PostToWindowThread([this, alive] {
            if (alive.lock()) NotifyFirefox();
        });
    });
}

void CProxySwitcher::OnSettingsChanged() {
    interval_ = settings_.SwitchInterval;
    ListChanged();
}

void CProxySwitcher::OnClose() {
    // A switch after this point would put the desktop back on a proxy.
    StopAutoSwitching();
    JoinAutoThread();
    firefoxMode_ = 0;
    active_ = nullptr;
    activeRemoved_ = false;
    NotifyFirefox();
    ApplySystemProxy();
}

// ------------------------------------------------------------- apply a change

void CProxySwitcher::NotifyFirefox() {
    if (settings_.ChangeFFProxy == 0) return;
    firefoxMode_ = active_ ? 1 : 0;
    notifier_.Push(active_ ? FirefoxStateMessage(1, active_->ip, active_->port) : FirefoxStateMessage(0, "", ""));
}

void CProxySwitcher::ApplySystemProxy() {
    if (settings_.ChangeIEProxy == 0) {
        // Turning the option off must not strand the desktop on a proxy this
        // program set: once no proxy is active, that setting is undone.
        if (!active_ && desktopOnProxy_ && desktop_->SetDirect()) desktopOnProxy_ = false;
        return;
    }
    if (!desktop_->Available()) {
        if (!toldNoDesktop_)
            ui_.Log("No desktop proxy setting was found; the system proxy setting is left unchanged.\r\n");
        toldNoDesktop_ = true;
        return;
    }
    if (::ApplySystemProxy(active_, true, *desktop_)) desktopOnProxy_ = active_ != nullptr;
}

void CProxySwitcher::ApplyActiveChange() {
    if (active_) {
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
}

// ------------------------------------------------------------------- commands

bool CProxySwitcher::HandleCommand(int id) {
    switch (id) {
    case kCmdSetActive:
        SetActiveFromSelection();
        return true;
    case kCmdEnableAutoSwitch:
        ToggleEnableOnSelection();
        return true;
    case kCmdAutoSwitching:
        ToggleAutoSwitching();
        return true;
    case kCmdSelectAllAutoSwitch:
        EnableAllAndStart();
        return true;
    case kCmdFirefoxSupport:
        // Without Firefox nothing happens, as nothing could be offered.
        LaunchDetached(options_.firefoxProgram, {FirefoxAddonUrl(options_.programFolder)});
        return true;
    default:
        break;
    }
    if (id == kCmdDirectConnection || (id >= kCmdSwitchEntryFirst && id <= kCmdSwitchEntryLast)) {
        ChooseFromMenu(id);
        return true;
    }
    return false;
}

void CProxySwitcher::OnListDoubleClick() { SetActiveFromSelection(); }

void CProxySwitcher::SetActiveFromSelection() {
    std::vector<CProxyRecord*> selected = SelectedRecords();
    if (selected.empty()) {
        ui_.Message("Please select a proxy to set it as the active proxy.");
        return;
    }
    if (autoFlag_) {
        autoFlag_ = false;
        ui_.Log("[Auto] Stop automatically switching proxies.\r\n");
    }
    if (active_) {
        active_->status = kStatusReady;
        Redraw(active_);
    }
    CProxyRecord* chosen = selected.front();
    if (chosen != active_) {
        // A record still marked Ready is already in the switch list.
        bool wasReady = chosen->status == kStatusReady;
        active_ = chosen;
        if (!wasReady) AppendToSwitchList(chosen);
    } else {
        active_ = nullptr;
    }
    ApplyActiveChange();
}

void CProxySwitcher::ToggleEnableOnSelection() {
    std::vector<CProxyRecord*> selected = SelectedRecords();
    if (selected.empty()) {
        ui_.Message("Please select some proxies to enable them for auto switching.");
        return;
    }
    ClearAutoFlagWithLog();
    bool removed = false;
    TestItems items = settings_.Items();
    for (CProxyRecord* record : selected) {
        if (record->status == kStatusReady) {
            record->status = kStatusUnknown;
            record->Evaluate(items);
            removed = true;
        } else if (record->status != kStatusActive) {
            record->status = kStatusReady;
            AppendToSwitchList(record);
        }
        Redraw(record);
    }
    if (removed) {
        RebuildSwitchList();
        ListChanged();
    }
    host_.StartStatusRefresh();
}

void CProxySwitcher::ChooseFromMenu(int id) {
    // The entry is looked up before anything changes, so that an id outside
    // the switch list is refused without side effects.
    CProxyRecord* entry = nullptr;
    bool turnOff = id == kCmdDirectConnection || id == kCmdSwitchEntryLast;
    if (!turnOff) {
        int count = static_cast<int>(switchList_.size());
        int index = count - (id - (kCmdSwitchEntryFirst - 1));
        if (index >= 0 && index < count) {
            entry = switchList_[static_cast<size_t>(index)];
        } else {
            // The checked item that the tray adds for an active proxy outside
            // the shown entries turns the proxy off, like a checked entry.
            bool isActiveItem = false;
            for (const TraySwitchEntry& item : TrayEntries())
                if (item.id == id && item.checked) isActiveItem = true;
            if (!isActiveItem) return;
            turnOff = true;
        }
    }
    ClearAutoFlagWithLog();
    CProxyRecord* old = active_;
    if (old) {
        old->status = kStatusReady;
        Redraw(old);
    }
    active_ = (turnOff || entry == old) ? nullptr : entry;
    ApplyActiveChange();
}

bool CProxySwitcher::AskForInterval() {
    while (settings_.SwitchInterval <= 0) {
        ui_.Message("Please set the auto switching interval.");
        // The sheet stores what the user chose in the settings record.
        if (!host_.OpenSwitchSettingsPage()) return false;
    }
    return true;
}

int CProxySwitcher::EnableSelectedForSwitching(const std::vector<CProxyRecord*>& selected) {
    for (CProxyRecord* record : selected) {
        if (record->status != kStatusActive && record->status != kStatusReady) {
            record->status = kStatusReady;
            AppendToSwitchList(record);
        }
        Redraw(record);
    }
    return static_cast<int>(selected.size());
}

void CProxySwitcher::ToggleAutoSwitching() {
    if (autoFlag_) {
        autoFlag_ = false;
        ui_.Log("Stop automatically switching proxies.\r\n");
        if (active_) {
            active_->status = kStatusReady;
            Redraw(active_);
        }
        active_ = nullptr;
        ApplyActiveChange();
        return;
    }
    if (!AskForInterval()) return;
    if (switchList_.size() < 2) {
        if (EnableSelectedForSwitching(SelectedRecords()) < 2) {
            ui_.Message("Please select at least 2 proxies for auto switching.");
            return;
        }
    }
    StartAutoThread();
    ui_.Log("Start auto switching at the interval of " + std::to_string(settings_.SwitchInterval) + " seconds.\r\n");
    host_.SortByStatusAndScrollTop();
}

void CProxySwitcher::EnableAllAndStart() {
    switchList_.clear();
    for (CProxyRecord* record : list_.view) {
        record->status = kStatusReady;
        switchList_.push_back(record);
        Redraw(record);
    }
    list_.switchCount = static_cast<int>(switchList_.size());
    if (autoFlag_) return;
    if (!AskForInterval()) return;
    StartAutoThread();
}

void CProxySwitcher::OnHotKey() {
    if (switchList_.size() < 2) {
        if (EnableSelectedForSwitching(SelectedRecords()) < 2) {
            ui_.Message("Please select at least 2 proxies for switching.");
            return;
        }
        if (host_.BusyState() == 0 && ui_.Ask("Do you want to make the selected proxies on top?"))
            host_.SortByStatusAndScrollTop();
    }
    NextProxy();
}

int CProxySwitcher::NextProxy() {
    if (switchList_.empty()) return 0;
    if (!active_) {
        active_ = switchList_.front();
        ApplyActiveChange();
        return 1;
    }
    size_t count = switchList_.size();
    size_t position = count;
    for (size_t i = 0; i < count; ++i)
        if (switchList_[i] == active_) {
            position = i;
            break;
        }
    active_->status = kStatusReady;
    Redraw(active_);
    active_ = switchList_[(position + 1) % count];
    ApplyActiveChange();
    return 1;
}

// -------------------------------------------------------- automatic switching

void CProxySwitcher::StopAutoSwitching() { autoFlag_ = false; }

void CProxySwitcher::ClearAutoFlagWithLog() {
    if (!autoFlag_) return;
    autoFlag_ = false;
    ui_.Log("Stop automatically switching proxies.\r\n");
}

void CProxySwitcher::StartAutoThread() {
    JoinAutoThread();
    unsigned run = ++autoRun_;
    interval_ = settings_.SwitchInterval;
    autoFlag_ = true;
    autoThread_ = std::thread(&CProxySwitcher::AutoSwitchLoop, this, run);
}

void CProxySwitcher::JoinAutoThread() {
    if (!autoThread_.joinable()) return;
    ++autoRun_;  // a thread of an earlier run ends within one slice
    autoThread_.join();
}

void CProxySwitcher::AutoSwitchLoop(unsigned run) {
    auto current = [this, run] { return autoFlag_ && autoRun_ == run; };
    std::weak_ptr<int> alive = alive_;
    while (current() && interval_ > 0) {
        host_.PostToWindowThread([this, alive, run] {
            if (alive.lock()) AutoSwitchStep(run);
        });
        for (long c = static_cast<long>(interval_) * 1000 / 100; current() && c >= 0; --c)
            std::this_thread::sleep_for(kSlice);
    }
    if (autoRun_ == run) autoFlag_ = false;
}

void CProxySwitcher::AutoSwitchStep(unsigned run) {
    if (!autoFlag_ || autoRun_ != run) return;  // stopped, or a newer run
    interval_ = settings_.SwitchInterval;  // a changed interval counts from the next wait
    if (switchList_.empty() || settings_.SwitchInterval <= 0) {
        autoFlag_ = false;
        return;
    }
    NextProxy();
}

// ---------------------------------------------------------------- list changes

void CProxySwitcher::ForgetRecords(const std::vector<CProxyRecord*>& records) {
    std::unordered_set<const CProxyRecord*> gone(records.begin(), records.end());
    if (active_ && gone.count(active_)) {
        active_ = nullptr;
        activeRemoved_ = true;
    }
    std::erase_if(switchList_, [&gone](CProxyRecord* r) { return gone.count(r) != 0; });
    list_.switchCount = static_cast<int>(switchList_.size());
}

void CProxySwitcher::OnListEmptied() {
    StopAutoSwitching();
    switchList_.clear();
    list_.switchCount = 0;
    if (active_ || activeRemoved_) {
        ui_.Log(kRemovedLine);
        firefoxMode_ = 0;
        active_ = nullptr;
        activeRemoved_ = false;
        NotifyFirefox();
        ApplySystemProxy();
    }
}

void CProxySwitcher::ListChanged() {
    TestItems items = settings_.Items();
    int working = 0;
    int anonymous = 0;
    bool found = false;
    for (CProxyRecord* record : list_.view) {
        if (record == active_) found = true;
        if (record->anonymity == 1 || record->anonymity == 2) ++anonymous;
        if (record->Evaluate(items)) ++working;
    }
    list_.working = working;
    list_.anonymous = anonymous;
    if (active_ && found) {
        RebuildSwitchList();
        return;
    }
    if (active_ || activeRemoved_) {
        ui_.Log(kRemovedLine);
        firefoxMode_ = 0;
        active_ = nullptr;
        activeRemoved_ = false;
        NotifyFirefox();
        ApplySystemProxy();
    }
    active_ = nullptr;
    RebuildSwitchList();
}

void CProxySwitcher::RebuildSwitchList() {
    switchList_.clear();
    for (CProxyRecord* record : list_.view)
        if (record->status == kStatusActive || record->status == kStatusReady) switchList_.push_back(record);
    list_.switchCount = static_cast<int>(switchList_.size());
}

// ----------------------------------------------------------------- menu state

std::vector<TraySwitchEntry> CProxySwitcher::TrayEntries() const {
    std::vector<TraySwitchEntry> entries;
    bool activeShown = false;
    for (auto it = switchList_.rbegin(); it != switchList_.rend() && entries.size() < kTraySwitchEntries; ++it) {
        bool isActive = *it == active_;
        activeShown = activeShown || isActive;
        entries.push_back({kCmdSwitchEntryFirst + static_cast<int>(entries.size()), (*it)->AddressText(), isActive});
    }
    if (active_ && !activeShown)
        entries.push_back({kCmdSwitchEntryFirst + static_cast<int>(entries.size()), active_->AddressText(), true});
    return entries;
}

SwitchCommandState CProxySwitcher::CommandState(int id) {
    SwitchCommandState state;
    state.handled = true;
    switch (id) {
    case kCmdEnableAutoSwitch: {
        std::vector<CProxyRecord*> selected = SelectedRecords();
        if (!selected.empty()) {
            int status = selected.front()->status;
            state.label = status == kStatusReady ? "Disable for auto switching" : "Enable for auto switching";
            state.enabled = status != kStatusActive;
        }
        return state;
    }
    case kCmdSetActive: {
        std::vector<CProxyRecord*> selected = SelectedRecords();
        if (!selected.empty())
            state.label = selected.front() == active_ ? "Disconnect from this proxy" : "Set as current active proxy";
        state.enabled = true;
        return state;
    }
    case kCmdDirectConnection:
        state.enabled = true;
        state.checked = active_ == nullptr;
        return state;
    case kCmdAutoSwitching:
        state.enabled = host_.BusyState() == 0;
        state.checked = autoFlag_ || host_.AutoFreshFlag();
        return state;
    case kCmdSelectAllAutoSwitch:
    case kCmdFirefoxSupport:
        state.enabled = true;
        return state;
    default:
        break;
    }
    if (id >= kCmdSwitchEntryFirst && id <= kCmdSwitchEntryLast) {
        for (const TraySwitchEntry& entry : TrayEntries())
            if (entry.id == id) {
                state.label = entry.label;
                state.checked = entry.checked;
            }
        state.enabled = true;
        return state;
    }
    state.handled = false;
    return state;
}

// -------------------------------------------------------------------- helpers

std::vector<CProxyRecord*> CProxySwitcher::SelectedRecords() {
    std::vector<CProxyRecord*> records;
    for (int row : host_.SelectedRows())
        if (row >= 0 && static_cast<size_t>(row) < list_.view.size()) records.push_back(list_.view[row]);
    return records;
}

void CProxySwitcher::Redraw(const CProxyRecord* record) {
    size_t row = record->index;
    if (row >= list_.view.size() || list_.view[row] != record) {
        row = 0;
        while (row < list_.view.size() && list_.view[row] != record) ++row;
        if (row == list_.view.size()) return;  // filtered out of the view
    }
    host_.RedrawRow(static_cast<int>(row));
}

void CProxySwitcher::AppendToSwitchList(CProxyRecord* record) {
    for (CProxyRecord* member : switchList_)
        if (member == record) return;
    switchList_.push_back(record);
    list_.switchCount = static_cast<int>(switchList_.size());
}
