// What the menus, the toolbar and the tray menu show for switching.
#include "switching/ProxySwitcher.h"

#include "common/BusyState.h"
#include "switching/SwitchRules.h"

std::vector<CProxyRecord*> CProxySwitcher::TrayRecords() const {
    // The newest members first; those that cannot be switched to are not
    // offered, but the active proxy is always shown so it can be turned off.
    std::vector<CProxyRecord*> shown;
    bool activeShown = false;
    // Walks from the back, newest member first, and stops once kTraySwitchEntries are shown.
    // Members Switchable refuses are skipped unless they are the active proxy.
    for (auto it = switchList_.rbegin(); it != switchList_.rend() && shown.size() < kTraySwitchEntries; ++it) {
        if (*it != active_ && !Switchable(**it, AllowTransparent())) continue;
        activeShown = activeShown || *it == active_;
        shown.push_back(*it);
    }
    // An active proxy beyond the first kTraySwitchEntries still gets a last row, so the result can
    // hold one more than that count.
    if (active_ && !activeShown) shown.push_back(active_);
    return shown;
}

std::vector<TraySwitchEntry> CProxySwitcher::TrayEntries() const {
    std::vector<TraySwitchEntry> entries;
    // Ids follow position: the third entry gets ID_SWITCH_FIRST + 2, so a tray id maps back to the
    // same index of TrayRecords while the list is unchanged.
    for (CProxyRecord* record : TrayRecords())
        entries.push_back({ID_SWITCH_FIRST + static_cast<int>(entries.size()), record->AddressText(), record == active_});
    return entries;
}

SwitchCommandState CProxySwitcher::CommandState(int id) {
    SwitchCommandState state;
    state.handled = true;
    switch (id) {
    case ID_ENABLE_AUTO_SWITCH: {
        std::vector<CProxyRecord*> selected = SelectedRecords();
        if (!selected.empty()) {
            int status = selected.front()->status;
            // Only the first selected record decides. A Ready one offers to be taken out and any
            // other status to be added, while the active proxy leaves the command disabled.
            state.label = status == kStatusReady ? "Disable for auto switching" : "Enable for auto switching";
            state.enabled = status != kStatusActive;
        }
        return state;
    }
    case ID_SET_ACTIVE: {
        std::vector<CProxyRecord*> selected = SelectedRecords();
        if (!selected.empty())
            state.label = selected.front() == active_ ? "Disconnect from this proxy" : "Set as current active proxy";
        state.enabled = true;
        return state;
    }
    case ID_DIRECT_CONNECTION:
        state.enabled = true;
        state.checked = active_ == nullptr;
        return state;
    case ID_AUTO_SWITCHING:
        state.enabled = host_.BusyState() == kBusyIdle;
        state.checked = autoFlag_ || host_.AutoFreshFlag();
        return state;
    case ID_SELECT_ALL_AUTO_SWITCH:
    case ID_FIREFOX_SUPPORT:
        state.enabled = true;
        return state;
    default:
        break;
    }
    // When no current entry carries this id, label and checked stay unset and only enabled is
    // given.
    if (id >= ID_SWITCH_FIRST && id <= ID_SWITCH_LAST) {
        for (const TraySwitchEntry& entry : TrayEntries())
            if (entry.id == id) {
                state.label = entry.label;
                state.checked = entry.checked;
            }
        state.enabled = true;
        return state;
    }
    // Unknown ids come back unhandled, so the caller leaves their state alone.
    state.handled = false;
    return state;
}

