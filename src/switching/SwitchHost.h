#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/Settings.h"

// What proxy switching needs of the main window beyond log lines and message
// boxes (IUserInterface).  Every method but PostToWindowThread is called on
// the window thread; the automatic switching thread and the Firefox start
// listener reach the window only through PostToWindowThread.
class ISwitchHost {
public:
    virtual ~ISwitchHost() = default;

    // Rows of the view list that are selected, in selection order (the first
    // selected row first).
    virtual std::vector<int> SelectedRows() = 0;
    // The busy state: 0 idle, 1 testing, 2 downloading or stopping, 3 the
    // automatic list refresh cycle.
    virtual int BusyState() = 0;
    // Set while "Auto fresh list and switching" runs.
    virtual bool AutoFreshFlag() = 0;

    // Repaint one row of the list view.
    virtual void RedrawRow(int row) = 0;
    // Timer 2: one-shot status panel refresh after 100 ms.
    virtual void StartStatusRefresh() = 0;
    // Timer 5: one-shot tray notice after 100 ms about the active proxy.
    virtual void StartTrayNotice() = 0;
    // A notification for the user (the tray's balloon, or the desktop's
    // notifications without a tray).
    virtual void ShowTrayBalloon(std::string_view text) = 0;
    // Sort the list by its Status column with the sort's log line, then
    // scroll the list to its first row.
    virtual void SortByStatusAndScrollTop() = 0;
    // Opens the settings sheet on its Switch page.  After OK the sheet has
    // stored the new values in the window's settings record (the one the
    // switcher reads) and returns them; after Cancel nothing.
    virtual std::optional<CSettings> OpenSwitchSettingsPage() = 0;

    // Runs task later on the window thread.  Tasks run in the order they
    // were posted; the call itself never waits.  Called from any thread.
    virtual void PostToWindowThread(std::function<void()> task) = 0;
};
