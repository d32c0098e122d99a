#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "download/WebFetch.h"
#include "settings/Settings.h"

class IUserInterface;

// Asks the vendor web site once per start whether a newer version is out,
// on a thread of its own; any failure stays silent.  With no list service
// configured it asks nothing.
class CVersionCheck {
public:
    // Opens a page in the browser; called on the check's thread.
    using OpenPage = std::function<void(const std::string& url)>;

    CVersionCheck(IUserInterface& ui, OpenPage openPage);
    // Cancels a fetch in progress and waits for the thread.
    ~CVersionCheck();
    CVersionCheck(const CVersionCheck&) = delete;
    CVersionCheck& operator=(const CVersionCheck&) = delete;

    // desktopProxy is read for a fetch in ProxyOption 1.
    void Start(const CSettings& settings, SystemProxyLookup desktopProxy = {});
    void Cancel();
    bool Finished() const { return finished_.load(); }

    // Whether the text of the version page names another version: 2 to 10
    // characters that are not exactly "1.29".
    static bool OffersNewVersion(const std::string& pageText);

private:
    void Run(CSettings settings, SystemProxyLookup desktopProxy);

    IUserInterface& ui_;
    OpenPage openPage_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
