#pragma once

#include <string>

// What the list download thread needs of the main window beyond log lines
// and message boxes (IUserInterface).  Every method is called on the
// download thread; the window does list work on its own thread and returns
// when it is done.  Once the window is being taken down the calls do
// nothing and report failure.
class IDownloadHost {
public:
    virtual ~IDownloadHost() = default;

    // The busy state: 0 idle, 2 downloading, 3 the automatic refresh cycle.
    virtual void SetBusyState(int state) = 0;
    // Set while "Auto fresh list and switching" is on.
    virtual bool AutoFreshFlag() = 0;
    // The answer to the emptying question: AutoEmpty becomes on, AskAutoEmpty
    // 0, and the settings are saved.
    virtual void StoreAutoEmpty(bool on) = 0;
    // Every record goes; proxy switching forgets the active proxy and the
    // switch list and stops automatic switching; the show-all refresh runs.
    virtual void EmptyList() = 0;
    // The list text (import source 1) imported as the service writes it: an
    // address with a scheme has that kind, a bare one is HTTP.  The number
    // of proxies added, or -1.
    virtual int ImportListText(std::string text) = 0;
    // The same of a file with the given import source.
    virtual int ImportListFile(const std::string& path, int source) = 0;
    // A refreshed list goes to automatic switching: its flag is cleared and
    // "Select all for auto switching" is posted to the window.
    virtual void HandToAutoSwitching() = 0;
    // Writes the list file on the calling thread, while the busy state still
    // holds every list-changing command off; returns when it is written.
    virtual void SaveDownloadedList() = 0;
    // The "Download Proxy" dialog; true for Yes.
    virtual bool ShowFinishDialog(const std::string& countText, const std::string& updateTimeText) = 0;
    // Test All, after the current command.
    virtual void PostTestAll() = 0;
    // The vendor web site's home page in the default browser.
    virtual void OpenHomePage() = 0;
    // Turns "Auto fresh list and switching" off, as its toggle does.
    virtual void StopAutoRefresh() = 0;
};
