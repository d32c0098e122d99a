#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QHash>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>

#include "browser/FirefoxLink.h"
#include "download/DownloadHost.h"
#include "model/CountryData.h"
#include "model/ListHost.h"
#include "model/ProxyList.h"
#include "platform/UserInterface.h"
#include "probes/SpeedCheck.h"
#include "probes/TestRunHost.h"
#include "settings/Settings.h"
#include "switching/SwitchHost.h"
#include "ui/frame/StatusPanel.h"

class QAction;
class QMenu;
class QToolBar;
class ISystemProxy;
class CBusyAnimation;
class CCommandTable;
class CFilterBar;
class CFrameClient;
class CCountryDataUpdater;
class CListDownload;
class CListModel;
class CLogPane;
class CProxySwitcher;
class CQuickList;
class CSessionHotKey;
struct SessionFacts;
class CSystemTray;
class CTerminationWatch;
class CTestRun;
class CVersionCheck;
class CHelpWindow;

// What the window reaches outside itself.  The program uses the defaults;
// tests answer message boxes, catch opened pages and keep the desktop's
// proxy setting and Firefox's ports out of reach.
struct MainFrameOptions {
    // Answers a message box on the window thread instead of showing it:
    // text, true for a Yes/No question; the result is the answer (Yes).
    std::function<bool(const QString& text, bool question)> prompt;
    // Opens a web page or file; default QDesktopServices::openUrl.  False
    // when nothing could open it.
    std::function<bool(const QUrl& url)> openUrl;
    // Asks for a folder (the export dialog's Browse), starting in
    // startFolder; default Qt's folder dialog.  Empty when cancelled.
    std::function<QString(const QString& title, const QString& startFolder)> chooseFolder;
    // Asks for the file of Load List, starting in startFolder; default Qt's
    // file dialog.  Empty when cancelled.
    std::function<QString(const QString& startFolder)> chooseListFile;
    // Asks the kind of the bare addresses of Load List and Paste, the
    // remembered one first; default the "Kind of proxy" dialog.  nullopt
    // when cancelled.
    std::function<std::optional<ProxyKind>(int bareCount, ProxyKind remembered)> chooseImportKind;
    // The desktop's proxy backend; default the one of the running session.
    std::function<std::unique_ptr<ISystemProxy>()> systemProxy;
    // The probe that checks a proxy before and after switching to it;
    // default the speed page of the settings through the proxy.
    std::shared_ptr<ISpeedCheck> speedCheck;
    FirefoxEndpoints firefox;
    // Timer 4, the automatic list refresh; tests shorten it.
    int autoRefreshPeriodMs = 300000;
    // The list download's two waits around its success line.
    std::chrono::milliseconds downloadPause{500};
    // The process's stop watch: a stop closes any message box the window
    // shows, from the first one during start on.
    CTerminationWatch* termination = nullptr;
    // The country data files; default CountryDataFiles::Default().
    std::optional<CountryDataFiles> countryData;
};

// The main window.  It owns the proxy list and the shared state that the
// core subsystems work on, routes commands to them and draws what they report.
class CMainFrame : public QMainWindow,
                   public IUserInterface,
                   public ITestRunHost,
                   public ISwitchHost,
                   public IListHost,
                   public IDownloadHost {
    Q_OBJECT
public:
    explicit CMainFrame(MainFrameOptions options = {}, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // --- IUserInterface: any thread ------------------------------------------
    void Log(std::string_view text) override;
    void ClearLog() override;
    void Message(std::string_view text) override;
    bool Ask(std::string_view question) override;

    // Appends text to the log pane; the one way to write to it.
    void AppendLog(const QString& text, bool replace = false);

    // --- ITestRunHost -----------------------------------------------------------
    void StartProgressTimer() override;
    void StopProgressTimer() override;
    void ScheduleStatusRefresh() override;
    void ShowBusyAnimation() override;
    void RedrawRow(int row) override;
    void RedrawVisibleRows() override;
    void RemoveDuplicates() override;
    void SortBySpeed() override;
    void SaveListFile() override;
    void RebuildSwitchList() override;
    void CheckListChanged() override;
    bool OpenCountryDatabase() override;
    void SaveNewJudge(const std::string& judgeUrl) override;
    void UseSpeedTestOnly() override;
    void OpenDownloadConnectionPage() override;
    void ShowTrayBalloon(std::string_view text) override;
    void RunSystemCheck() override;
    void StopAutoRefresh() override;
    DesktopProxySetting SystemProxy() override;

    // --- ISwitchHost ------------------------------------------------------------
    std::vector<int> SelectedRows() override;
    int BusyState() override { return busy_.load(); }
    bool AutoFreshFlag() override { return autoFresh_.load(); }
    void StartStatusRefresh() override { ScheduleStatusRefresh(); }
    void StartTrayNotice() override;
    void SortByStatusAndScrollTop() override;
    std::optional<CSettings> OpenSwitchSettingsPage() override;
    void PostToWindowThread(std::function<void()> task) override;

    // --- IListHost -------------------------------------------------------------
    bool IsBusy() const override { return busy_.load() != 0; }
    void RedrawList() override;
    void ListChanged() override;
    void ListJoined(const std::vector<CProxyRecord*>& earlier, int working, int anonymous) override;
    void SetFilterText(std::string_view text) override;
    void PostTestAll() override;
    void SetActiveProxy(CProxyRecord* record) override;
    std::optional<ProxyKind> ChooseBareKind(int bareCount, ProxyKind remembered) override;

    // --- IDownloadHost: the download thread -------------------------------------
    void SetBusyState(int state) override;
    void StoreAutoEmpty(bool on) override;
    void EmptyList() override;
    int ImportListText(std::string text) override;
    int ImportListFile(const std::string& path, int source) override;
    void HandToAutoSwitching() override;
    void SaveDownloadedList() override;
    bool ShowFinishDialog(const std::string& countText, const std::string& updateTimeText) override;
    void OpenHomePage() override;

    // --- the window's own operations ---------------------------------------------
    // The session ends or the process is told to stop: the close sequence
    // without its question and exit page, then the destroy sequence.
    void EndSession();

    // Runs a command as its menu item would.
    void OnCommand(int id);
    // Sets enabled, checked and label of every command from the current state.
    void UpdateCommandStates();
    // The Load List command after its file dialog (empty: cancelled).
    void LoadListFrom(const QString& path);

    StatusFigures CurrentFigures() const;

    // Access for the program's parts and for tests.
    CProxyList& List() { return list_; }
    CSettings& Settings() { return settings_; }
    CLogPane* LogPane() const { return log_; }
    CQuickList* ListView() const { return listView_; }
    CFrameClient* Client() const { return client_; }
    CFilterBar* FilterBar() const { return filterBar_; }
    CBusyAnimation* BusyAnimation() const { return busyAnimation_; }
    CCommandTable* Commands() const { return commands_; }
    QToolBar* ToolBar() const { return toolBar_; }
    CSystemTray* Tray() const { return tray_; }
    const CSessionHotKey* HotKey() const { return hotKey_.get(); }
    CTestRun* TestRun() const { return testRun_.get(); }
    CProxySwitcher* Switcher() const { return switcher_.get(); }
    CListModel* Model() const { return model_.get(); }
    CVersionCheck* VersionCheck() const { return versionCheck_.get(); }
    CListDownload* Download() const { return download_.get(); }
    CCountryDataUpdater* CountryUpdater() const { return countryUpdater_.get(); }
    int ListType() const { return listType_; }
    // The local help window once it has been opened.
    CHelpWindow* HelpWindow() const { return helpWindow_; }
    QMenu* ContextMenu() const { return contextMenu_; }
    std::atomic<int>& Busy() { return busy_; }
    const QTimer& Timer(int id) const;

signals:
    // The user closed the window and it has been taken down.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateCommands();
    void CreateMenus();
    void CreateToolBar();
    void CreateContextMenu();
    void ShowContextMenu(const QPoint& globalPos);
    void ExtendTrayMenu(QMenu* menu);
    void OnTimer1();
    void OnTimer2();
    void OnTimer3();
    void OnTimer4();
    void OnTimer5();
    // The list download's commands.
    void DownloadCommand(int id);
    void StartDownload();
    void RefreshStart();
    void ToggleAutoFresh();
    void TurnAutoFreshOff();
    void ToggleEmptyBeforeDownload();
    // Prepares an import on the calling thread and adds it on the window thread.
    int ImportFromWorker(std::string_view textOrPath, int source);
    // Runs task on the window thread and waits for it.  False when the
    // window is being taken down first; then task may never run, so it must
    // hold what it touches by value.
    bool WaitForWindowThread(std::function<void()> task);
    // Runs step on the window thread, one call per turn of its event loop,
    // until it returns true.  False when the window is being taken down.
    bool WaitForWindowThreadUntil(std::function<bool()> step);
    bool ShowPrompt(const QString& text, bool question);
    bool PromptFromWorker(const QString& text, bool question);
    void OpenUrl(const QUrl& url);
    QUrl VendorPage(const char* path) const;
    // The user's guide shipped with the program, at section.
    void OpenHelp(const QString& section);
    void HideToTray();
    void ShowMainWindowCommand();
    void AddCommand();
    // Writes the settings record to VNT_Setting.ini.
    void SaveSettingsFile();
    // The settings sheet, modal, opened on one of its pages; true after OK.
    enum SheetPage { kSheetTestPage = 0, kSheetSwitchPage = 1, kSheetMiscPage = 2 };
    bool OpenSettingsSheet(SheetPage startPage);
    // "S&etting": the sheet on "Test", then whatever its result the
    // list-changed check, the list view refresh and timer 2.
    void SettingsCommand();
    void LoadListCommand();
    // Country filter: the bar's click rules, the dialog and what it decides.
    void FilterBarCommand();
    void OpenFilterDialog();
    void ApplyCountryFilter(const std::vector<int>& flags);
    void ClearCountryFilter();
    void SystemCheckCommand();
    SessionFacts CurrentSessionFacts() const;
    // "Update country data": the download on a worker thread, refused while
    // the list is busy; the list is looked up again when the data changed.
    void UpdateCountryDataCommand();
    void FinishCountryDataUpdate(const std::string& message, bool replaced,
                                 const std::vector<CProxyRecord*>& records, const std::vector<int>& ids);
    // System Check's part on the country data: offers the update when the
    // data in use is more than six months old.
    void OfferCountryDataUpdateWhenOld();
    // About's lines on the country data: its date and its source.
    QString CountryDataAbout() const;
    void PasteCommand();
    void CopyCommand();
    // Export All (selectedOnly false) and Export Selected.
    void ExportCommand(bool selectedOnly);
    void Destroy();
    // Takes the end time of a finished run into the list, which saves it.
    void TakeLastTestTime();
    // Runs task on the window thread: now when called there, else queued.
    void OnWindowThread(std::function<void()> task);
    bool OnWindowThreadNow() const;

    MainFrameOptions options_;
    CSettings settings_;
    CProxyList list_;
    std::atomic<int> busy_{0};
    // The proxy the tray last told about; empty for the direct connection.
    std::string trayProxy_;
    bool destroyed_ = false;
    bool endingSession_ = false;  // the session ends: nothing may wait for an answer
    std::atomic<bool> shuttingDown_{false};

    CCommandTable* commands_ = nullptr;
    CSystemTray* tray_ = nullptr;
    CFrameClient* client_ = nullptr;
    CFilterBar* filterBar_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    CBusyAnimation* busyAnimation_ = nullptr;
    CQuickList* listView_ = nullptr;
    CLogPane* log_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    CHelpWindow* helpWindow_ = nullptr;
    QHash<int, QAction*> menuActions_;
    QList<QAction*> trayEntries_;  // switch-list items added to the tray menu  // the menu bar's action of each command

    QTimer timer1_, timer2_, timer3_, timer4_, timer5_;
    QTimer commandWatch_;
    int busySeen_ = 0;  // busy state the command states were last set for

    std::unique_ptr<CListModel> model_;
    std::unique_ptr<CProxySwitcher> switcher_;
    std::unique_ptr<CTestRun> testRun_;
    std::unique_ptr<CSessionHotKey> hotKey_;
    std::unique_ptr<CVersionCheck> versionCheck_;
    std::unique_ptr<CListDownload> download_;
    std::unique_ptr<CCountryDataUpdater> countryUpdater_;
    std::atomic<bool> autoFresh_{false};
    int listType_ = 1;  // DownloadType as the download commands left it
    std::string lastRunTime_;  // the run's last-test text already taken into the list

    // Message boxes asked from other threads wait here for their answer; a
    // shutdown releases them with "No".
    std::mutex promptLock_;
    std::condition_variable promptDone_;
};

// The process-wide main frame, set during its creation.
CMainFrame* MainFrame();
