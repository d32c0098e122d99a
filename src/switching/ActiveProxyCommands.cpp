// The commands of the Switch menu, the list's double-click, the tray's
// switch-list entries and Shift+F9.
#include "browser/FirefoxAddon.h"
#include "browser/FirefoxHostProtocol.h"
#include "common/BusyState.h"
#include "switching/ProxySwitcher.h"
#include "switching/SwitchRules.h"

// Returns true when the id is one of this class's commands. The direct-connection entry and every
// id from ID_SWITCH_FIRST to ID_SWITCH_LAST go to ChooseFromMenu, where ID_DIRECT_CONNECTION and
// ID_SWITCH_LAST both turn the proxy off.
bool CProxySwitcher::HandleCommand(int id) {
    switch (id) {
    case ID_SET_ACTIVE:
        SetActiveFromSelection();
        return true;
    case ID_ENABLE_AUTO_SWITCH:
        ToggleEnableOnSelection();
        return true;
    case ID_AUTO_SWITCHING:
        ToggleAutoSwitching();
        return true;
    case ID_SELECT_ALL_AUTO_SWITCH:
        EnableAllAndStart();
        return true;
    case ID_FIREFOX_SUPPORT:
        AddFirefoxSupport();
        return true;
    default:
        break;
    }
    if (id == ID_DIRECT_CONNECTION || (id >= ID_SWITCH_FIRST && id <= ID_SWITCH_LAST)) {
        ChooseFromMenu(id);
        return true;
    }
    return false;
}

void CProxySwitcher::AddFirefoxSupport() {
    // Without Firefox nothing happens, as nothing could be offered.
    std::string firefox = FindProgram(options_.firefoxPrograms);
    // An empty result means none of the configured Firefox programs was found.
    if (firefox.empty()) return;
    // The host's manifest first, so that the add-on finds its host as soon
    // as Firefox has installed it.
    InstallFirefoxNativeHost(options_.homeFolder, options_.programFolder);
    LaunchDetached(firefox, {FirefoxAddonUrl(options_.programFolder)});
}

void CProxySwitcher::OnListDoubleClick() { SetActiveFromSelection(); }

void CProxySwitcher::SetActiveFromSelection() {
    std::vector<CProxyRecord*> selected = SelectedRecords();
    if (selected.empty()) {
        ui_.Message("Please select a proxy to set it as the active proxy.");
        return;
    }
    // Choosing by hand ends auto switching and drops pending checks first. The old active record
    // goes back to Ready, so it stays in the switch list.
    if (autoFlag_) {
        autoFlag_ = false;
        ui_.Log("[Auto] Stop automatically switching proxies.\r\n");
    }
    DropChecks();
    if (active_) {
        active_->status = kStatusReady;
        Redraw(active_);
    }
    // Only the first selected record is used. Choosing the record that is already active turns the
    // proxy off: active_ becomes null after the old record was set to Ready.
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
    VerifyActive();
}

void CProxySwitcher::ToggleEnableOnSelection() {
    std::vector<CProxyRecord*> selected = SelectedRecords();
    if (selected.empty()) {
        ui_.Message("Please select some proxies to enable them for auto switching.");
        return;
    }
    ClearAutoFlagWithLog();
    bool removed = false;
    // The test items are read once for the loop, and Evaluate uses them to give a removed record
    // its tested status back.
    TestItems items = settings_.Items();
    CLeftOutCount leftOut;
    for (CProxyRecord* record : selected) {
        // The command toggles each record: Ready records leave the switch list and are evaluated
        // again, and others join when CLeftOutCount admits them. The active record is only
        // redrawn.
        if (record->status == kStatusReady) {
            record->status = kStatusUnknown;
            record->Evaluate(items);
            removed = true;
        } else if (record->status != kStatusActive && leftOut.Admit(*record, AllowTransparent())) {
            record->status = kStatusReady;
            AppendToSwitchList(record);
        }
        Redraw(record);
    }
    leftOut.Tell(ui_);
    // The list is rebuilt only when something was removed, because additions were already appended
    // one by one.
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
    bool turnOff = id == ID_DIRECT_CONNECTION || id == ID_SWITCH_LAST;
    if (!turnOff) {
        const std::vector<CProxyRecord*> shown = TrayRecords();
        // Ids map to TrayRecords by offset, so ID_SWITCH_FIRST + 2 picks the third shown record.
        const size_t index = static_cast<size_t>(id - ID_SWITCH_FIRST);
        if (index >= shown.size()) return;
        // The checked entry (the active proxy) turns the proxy off.
        entry = shown[index];
    }
    ClearAutoFlagWithLog();
    DropChecks();
    CProxyRecord* old = active_;
    if (old) {
        old->status = kStatusReady;
        Redraw(old);
    }
    // Choosing the current proxy again gives null, the same as a direct connection.
    active_ = (turnOff || entry == old) ? nullptr : entry;
    ApplyActiveChange();
    VerifyActive();
}

bool CProxySwitcher::AskForInterval() {
    // Asks until the interval is positive. A false return from the sheet cancels, and the callers
    // then start nothing.
    while (settings_.SwitchInterval <= 0) {
        ui_.Message("Please set the auto switching interval.");
        // The sheet stores what the user chose in the settings record.
        if (!host_.OpenSwitchSettingsPage()) return false;
    }
    return true;
}

int CProxySwitcher::EnableSelectedForSwitching(const std::vector<CProxyRecord*>& selected) {
    CLeftOutCount leftOut;
    int admitted = 0;
    for (CProxyRecord* record : selected) {
        // The count includes admitted records that were already Ready or Active, so an
        // already-enabled selection counts toward the two needed.
        if (!leftOut.Admit(*record, AllowTransparent())) continue;
        ++admitted;
        if (record->status != kStatusActive && record->status != kStatusReady) {
            record->status = kStatusReady;
            AppendToSwitchList(record);
        }
        Redraw(record);
    }
    leftOut.Tell(ui_);
    return admitted;
}

void CProxySwitcher::ToggleAutoSwitching() {
    if (autoFlag_) {
        autoFlag_ = false;
        ui_.Log("Stop automatically switching proxies.\r\n");
        DropChecks();
        if (active_) {
            active_->status = kStatusReady;
            Redraw(active_);
        }
        active_ = nullptr;
        ApplyActiveChange();
        return;
    }
    if (!AskForInterval()) return;
    // With fewer than two records in the list, the selection is enabled first, and starting needs
    // at least two of the selected records to be admitted.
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
    // The switch list is rebuilt from the whole view: every admitted record is set Ready, the
    // active one included, and a Ready record that is no longer admitted is evaluated again.
    switchList_.clear();
    CLeftOutCount leftOut;
    const TestItems items = settings_.Items();
    for (CProxyRecord* record : list_.view) {
        if (leftOut.Admit(*record, AllowTransparent())) {
            record->status = kStatusReady;
            switchList_.push_back(record);
        } else if (record->status == kStatusReady) {
            // Enabled before its last test said otherwise.
            record->status = kStatusUnknown;
            record->Evaluate(items);
        }
        Redraw(record);
    }
    leftOut.Tell(ui_);
    // When auto switching already runs, only the list changes, and the running thread uses the new
    // list at its next step.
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
        // Sorting is offered only when the host is idle.
        if (host_.BusyState() == kBusyIdle && ui_.Ask("Do you want to make the selected proxies on top?"))
            host_.SortByStatusAndScrollTop();
    }
    NextProxy();
}

int CProxySwitcher::NextProxy() {
    // Returns 0 when there is nothing to switch to. Otherwise it returns 1, even when a round is
    // already running and nothing new starts.
    if (switchList_.empty()) return 0;
    if (!round_) StartRound(nullptr);
    return 1;
}

