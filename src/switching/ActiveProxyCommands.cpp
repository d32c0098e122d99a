// The commands of the Switch menu, the list's double-click, the tray's
// switch-list entries and Shift+F9.
#include "browser/FirefoxAddon.h"
#include "browser/FirefoxHostProtocol.h"
#include "common/BusyState.h"
#include "switching/ProxySwitcher.h"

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
    bool turnOff = id == ID_DIRECT_CONNECTION || id == ID_SWITCH_LAST;
    if (!turnOff) {
        int count = static_cast<int>(switchList_.size());
        int index = count - (id - (ID_SWITCH_FIRST - 1));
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
        if (host_.BusyState() == kBusyIdle && ui_.Ask("Do you want to make the selected proxies on top?"))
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

