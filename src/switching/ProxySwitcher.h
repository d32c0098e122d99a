#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/FirefoxLink.h"
#include "common/CommandIds.h"
#include "model/ProxyList.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"
#include "platform/proxy/SystemProxy.h"
#include "probes/SpeedCheck.h"
#include "settings/Settings.h"
#include "switching/DesktopProxyChanger.h"
#include "switching/SwitchChecker.h"
#include "switching/SwitchHost.h"

struct SwitcherOptions {
    FirefoxEndpoints firefox;
    std::string programFolder = ProgramFolder();  // where "vnt.xpi" lies
    // The Firefox programs to look for, in order (Debian's is firefox-esr).
    std::vector<std::string> firefoxPrograms = {"firefox", "firefox-esr"};
    // Where the add-on's native host manifest goes (~/.mozilla/...).
    std::string homeFolder = HomeFolder();
    // Where the user's own desktop proxy setting is kept while this
    // program's proxy is on the desktop (empty: kept in memory only).
    std::string rememberedDesktopFile = DataFolder() + "UserDesktopProxy.ini";
    // The probe that checks a proxy before it is set and watches the active
    // one: the speed page of the settings through the proxy.
    std::shared_ptr<ISpeedCheck> speedCheck = std::make_shared<CSpeedCheck>();
};

// Menu state of one command: each part that is set replaces what the menu
// item shows; an unset part leaves it as it is.
struct SwitchCommandState {
    bool handled = false;  // false: not a switching command
    std::optional<std::string> label;
    std::optional<bool> enabled;
    std::optional<bool> checked;
};

// One switch-list entry of the tray menu.
struct TraySwitchEntry {
    int id;
    std::string label;  // the address text
    bool checked;       // the active proxy
};

// The active proxy, the switch list and automatic switching, with the
// desktop proxy setting and the Firefox add-on following every change.
//
// Every method runs on the window thread.  The automatic switching thread
// only keeps time: each switch is posted to the window thread through the
// host, so records are never touched while the window deletes them, and the
// log lines, row redraws and timers of one switch arrive in their order.
//
// No proxy becomes the desktop's proxy by Shift+F9, automatic switching or
// a list refresh before one probe through it has passed: the checker's
// thread probes the candidates one by one (records that are known not to
// work, and Transparent ones unless the settings allow them, are never
// candidates), and each answer is posted back here.  When none passes, the
// desktop gets the user's own setting back.  A proxy chosen by hand is set
// at once and checked right after.  The active proxy is watched: after
// WatchFailures failed probes in a row the next working proxy takes over.
class CProxySwitcher {
public:
    // list and settings are the window's and outlive the switcher.
    CProxySwitcher(CProxyList& list, const CSettings& settings, IUserInterface& ui, ISwitchHost& host,
                   std::unique_ptr<ISystemProxy> desktop, SwitcherOptions options);
    // Stops automatic switching and the greeting listener and delivers the
    // Firefox pushes still queued.
    ~CProxySwitcher();
    CProxySwitcher(const CProxySwitcher&) = delete;
    CProxySwitcher& operator=(const CProxySwitcher&) = delete;

    // --- start, settings, close -------------------------------------------
    // After the list load: the last record with status 1 becomes the active
    // proxy, and the switch list is built from the records.
    void RestoreFromList();
    // End of the window's creation: Firefox and the desktop get the restored
    // state.  Without a restored proxy the desktop is changed only when it
    // still holds the proxy an earlier run left there (a crash or kill): the
    // user's own setting is put back.
    void ApplyStartState();
    // Timer 3: listen for the add-on's greeting.  False when the port is taken.
    bool StartFirefoxListener();
    // The settings sheet closed: a new interval counts from the next wait,
    // and the list-changed check runs.
    void OnSettingsChanged();
    // The window closes: automatic switching stops, the active proxy is
    // dropped (its record keeps status 1 for the next start), Firefox goes
    // direct and the desktop gets the user's own setting back.
    void OnClose();

    // --- commands -----------------------------------------------------------
    // Runs a switching command; false for ids this class does not handle.
    bool HandleCommand(int id);
    // Double-click on a list row.
    void OnListDoubleClick();
    // Shift+F9.
    void OnHotKey();
    // Menu, toolbar and context-menu state of a command id.
    SwitchCommandState CommandState(int id);
    // The switch-list items of the tray menu, in menu order.
    std::vector<TraySwitchEntry> TrayEntries() const;

    // --- list changes -------------------------------------------------------
    // Call before records are deleted from the master list: they leave the
    // switch list, and an active proxy among them is noted as removed.  The
    // show-all refresh that follows every removal runs ListChanged, which
    // reports it and goes direct.
    void ForgetRecords(const std::vector<CProxyRecord*>& records);
    // The whole list is (about to be) emptied: automatic switching stops,
    // the switch list empties and an active proxy is reported removed with a
    // direct connection for Firefox and the desktop.  Reads no record.
    void OnListEmptied();
    // The list-changed check: recounts Working and Anonymous, and drops an
    // active proxy that is no longer in the view list.
    void ListChanged();
    // The same check after a download joined records to the list, which
    // checked and counted every record as it was prepared: Working and
    // Anonymous are set, and only the records listed before (in their new
    // order) are looked at for the active proxy and the switch list.
    void ListJoined(const std::vector<CProxyRecord*>& earlier, int working, int anonymous);
    // The switch list from the records whose status is 1 or 2, in list order.
    void RebuildSwitchList();
    // Clears the automatic switching flag without a log line (a refreshed
    // download replaces the list).
    void StopAutoSwitching();
    // "Select all for auto switching"; also posted by the automatic refresh.
    void EnableAllAndStart();
    // While SwitchInterval is 0: "Please set the auto switching interval."
    // and the settings sheet on its Switch page.  False when the sheet was
    // left other than with OK.
    bool AskForInterval();

    // --- state --------------------------------------------------------------
    CProxyRecord* ActiveProxy() const { return active_; }
    const std::vector<CProxyRecord*>& SwitchList() const { return switchList_; }
    bool AutoSwitching() const { return autoFlag_; }
    int FirefoxMode() const { return firefoxMode_; }
    // The desktop proxy backend; its Read may be used from any thread.
    const ISystemProxy& Desktop() const { return desktop_.Desktop(); }
    const CFirefoxNotifier& Firefox() const { return notifier_; }
    // Waits until the queued Firefox pushes have been handled.
    void FlushFirefox() { notifier_.Flush(); }

    // Next proxy: the switch list's proxies after the active one are checked
    // in turn and the first that passes becomes active (the active one
    // itself is the last candidate).  1 when the check started or one is
    // under way, 0 when the switch list is empty.
    int NextProxy();
    // True while candidates are being checked.
    bool Switching() const { return round_.has_value(); }
    // Notify Firefox of the current state (nothing when ChangeFFProxy is 0).
    void NotifyFirefox();
    // Apply the current state to the desktop: the active proxy, or the
    // user's own setting back when none is active.  With ChangeIEProxy 0
    // nothing changes, except that a proxy this program set earlier is
    // undone once no proxy is active.
    void ApplySystemProxy();

private:
    // The end of the list-changed check: the switch list from records (in
    // list order), and a direct connection when the active proxy is not
    // among them.
    void KeepActiveAndSwitchList(const std::vector<CProxyRecord*>& records);
    // The switch list from the records whose status is 1 or 2, in their order.
    void FillSwitchList(const std::vector<CProxyRecord*>& records);
    void ApplyActiveChange();
    // No active proxy any more: Firefox goes direct, the desktop gets the
    // user's own setting back.
    void GoDirect();
    void SetActiveFromSelection();
    void ToggleEnableOnSelection();
    void ChooseFromMenu(int id);
    void ToggleAutoSwitching();
    void AddFirefoxSupport();
    int EnableSelectedForSwitching(const std::vector<CProxyRecord*>& selected);
    void StartAutoThread();
    void JoinAutoThread();
    void AutoSwitchStep(unsigned run);
    void AutoSwitchLoop(unsigned run);

    // Checks before and after setting, and the watch (SwitchChecks.cpp).
    void StartRound(const CProxyRecord* leaving);
    void CheckNextCandidate();
    void OnProbeResult(const SwitchProbeResult& result);
    // A proxy of kind Detect keeps the kind a probe found; as the active
    // proxy the desktop and Firefox then get the entry of that kind.
    void TakeFoundKind(CProxyRecord* record, ProxyKind found);
    void OnRoundResult(bool passed);
    void OnVerifyResult(CProxyRecord* record, bool passed);
    void OnWatchResult(bool passed);
    void NoCandidatePassed();
    void MakeActive(CProxyRecord* record);
    void MarkNotWorking(CProxyRecord* record);
    // Checks the proxy set by hand right after it was set.
    void VerifyActive();
    // The watch follows the active proxy; any check under way is dropped.
    void RestartWatch();
    void DropChecks();
    bool InSwitchList(const CProxyRecord* record) const;
    bool AllowTransparent() const { return settings_.SwitchTransparent != 0; }
    // The records the tray menu shows, in menu order.
    std::vector<CProxyRecord*> TrayRecords() const;

    std::vector<CProxyRecord*> SelectedRecords();
    void Redraw(const CProxyRecord* record);
    void AppendToSwitchList(CProxyRecord* record);
    void ClearAutoFlagWithLog();

    CProxyList& list_;
    // The window's settings record, read at each use; the settings sheet
    // changes it on the window thread.
    const CSettings& settings_;
    IUserInterface& ui_;
    ISwitchHost& host_;
    SwitcherOptions options_;
    CDesktopProxyChanger desktop_;

    CProxyRecord* active_ = nullptr;
    bool activeRemoved_ = false;  // the active record was deleted before the check
    std::vector<CProxyRecord*> switchList_;
    int firefoxMode_ = 0;
    bool toldNoDesktop_ = false;

    std::atomic<bool> autoFlag_{false};
    std::atomic<int> interval_{0};
    std::atomic<unsigned> autoRun_{0};
    std::atomic<unsigned> stepPending_{0};  // the run whose posted step has not run yet
    std::thread autoThread_;
    // Tasks posted to the window thread hold this weakly and do nothing once
    // the switcher is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    // One round of checks: the candidates in order and the next to try.
    struct SwitchRound {
        std::vector<CProxyRecord*> candidates;
        size_t next = 0;
        CProxyRecord* pending = nullptr;  // the one being probed
        bool fromWatch = false;
    };
    std::optional<SwitchRound> round_;
    unsigned ticket_ = 0;        // the newest request; answers to older ones are dropped
    unsigned checkTicket_ = 0;   // the check of a round or of a proxy set by hand
    unsigned watchTicket_ = 0;
    CProxyRecord* verifying_ = nullptr;  // the proxy set by hand, until its check answers
    int watchFailures_ = 0;
    bool toldNoneWorks_ = false;  // told once until a proxy passes again
    std::unique_ptr<CSwitchChecker> checker_;

    CFirefoxNotifier notifier_;
    CFirefoxStartListener listener_;
};
