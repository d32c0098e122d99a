#include "ui/frame/MainFrame.h"

#include <cstdio>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDateTime>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>

#include "common/CommandIds.h"
#include "download/ListDownload.h"
#include "download/VendorSite.h"
#include "download/WebFetch.h"
#include "model/ListModel.h"
#include "platform/Paths.h"
#include "platform/proxy/SystemProxy.h"
#include "probes/TestRun.h"
#include "switching/ProxySwitcher.h"
#include "ui/download/CountryDataUpdater.h"
#include "ui/download/VersionCheck.h"
#include "ui/filter/FilterBar.h"
#include "ui/frame/Artwork.h"
#include "ui/frame/BusyAnimation.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/FrameClient.h"
#include "ui/frame/LogPane.h"
#include "ui/help/HelpWindow.h"
#include "ui/hotkey/SessionHotKey.h"
#include "ui/list/QuickList.h"
#include "ui/tray/SystemTray.h"

namespace {
std::atomic<CMainFrame*> g_mainFrame{nullptr};
}  // namespace

CMainFrame* MainFrame() { return g_mainFrame.load(); }

CMainFrame::CMainFrame(MainFrameOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setContextMenuPolicy(Qt::NoContextMenu);
    commands_ = new CCommandTable(this);
    connect(commands_, &CCommandTable::Triggered, this, &CMainFrame::OnCommand);

    tray_ = new CSystemTray(this, commands_, this);
    tray_->extendMenu = [this](QMenu* menu) { ExtendTrayMenu(menu); };
    g_mainFrame = this;

    client_ = new CFrameClient([this] { return CurrentFigures(); }, this);
    setCentralWidget(client_);
    filterBar_ = new CFilterBar(QStringLiteral("Filters: Show all the country"), client_);
    connect(filterBar_, &CFilterBar::Clicked, this, [this] { OnCommand(ID_FILTER_BAR); });

    CreateCommands();
    CreateToolBar();
    busyAnimation_ = new CBusyAnimation(client_);
    busyAnimation_->hide();
    CreateMenus();

    listView_ = new CQuickList(list_.view, list_.master, client_);
    connect(listView_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { model_->SortByHeader(column); listView_->scrollToTop(); });
    connect(listView_, &QAbstractItemView::doubleClicked, this, [this] { switcher_->OnListDoubleClick(); });
    connect(listView_, &CQuickList::ContextMenuWanted, this, &CMainFrame::ShowContextMenu);
    connect(listView_, &CQuickList::GuideClicked, this,
            [this] { OpenHelp(QString::fromLatin1(kListSourcesSection)); });
    connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CMainFrame::UpdateCommandStates);
    CreateContextMenu();

    CreateFolderPath(DataFolder());

    log_ = new CLogPane(client_);
    client_->SetChildren(toolBar_, filterBar_, busyAnimation_, listView_, log_);
    AppendLog(QStringLiteral("Thanks for using Vantor, a Kelmar product.\r\n"));

    settings_ = LoadSettings(DataFolder() + "VNT_Setting.ini", OsVersionCode(), ProgramFolder());
    listType_ = settings_.DownloadType;

    // Lists and threads need the window's timers and prompts set up first.
    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, &CMainFrame::OnTimer1);
    timer2_.setSingleShot(true);
    timer2_.setInterval(100);
    connect(&timer2_, &QTimer::timeout, this, &CMainFrame::OnTimer2);
    timer3_.setSingleShot(true);
    timer3_.setInterval(0);
    connect(&timer3_, &QTimer::timeout, this, &CMainFrame::OnTimer3);
    // Timer 4 paces the automatic list refresh of the list download.
    timer4_.setInterval(options_.autoRefreshPeriodMs);
    connect(&timer4_, &QTimer::timeout, this, &CMainFrame::OnTimer4);
    timer5_.setSingleShot(true);
    timer5_.setInterval(100);
    connect(&timer5_, &QTimer::timeout, this, &CMainFrame::OnTimer5);

    auto desktop = options_.systemProxy ? options_.systemProxy() : CreateSessionSystemProxy();
    SwitcherOptions switcherOptions;
    switcherOptions.firefox = options_.firefox;
    switcherOptions.programFolder = ProgramFolder();
    if (options_.speedCheck) switcherOptions.speedCheck = options_.speedCheck;
    switcher_ = std::make_unique<CProxySwitcher>(list_, settings_, *this, *this, std::move(desktop), switcherOptions);

    countryUpdater_ = std::make_unique<CCountryDataUpdater>();
    ListModelPaths paths = ListModelPaths::Default();
    if (options_.countryData) paths.countryData = *options_.countryData;
    model_ = std::make_unique<CListModel>(list_, settings_, *this, *this, std::move(paths),
                                          SettingsTextFetcher(settings_, [this] { return SystemProxy(); }));
    model_->LoadListFile();
    switcher_->RestoreFromList();
    testRun_ = std::make_unique<CTestRun>(list_, settings_, busy_, *this, *this);
    download_ = std::make_unique<CListDownload>(*this, *this);
    model_->Countries().SetOwnAddressSink([this](std::string address) { testRun_->SetOwnAddress(std::move(address)); });

    hotKey_ = std::make_unique<CSessionHotKey>(this, QDBusConnection::sessionBus());
    connect(hotKey_.get(), &CSessionHotKey::activated, this, [this] { switcher_->OnHotKey(); });
    connect(hotKey_.get(), &CSessionHotKey::settled, this,
            [this] { AppendLog(hotKey_->RouteText() + QStringLiteral("\r\n")); });

    setWindowTitle(QStringLiteral("Vantor 1.29"));
    setWindowIcon(AppIcon());
    // Narrower, the log beside the status panel would wrap letter by letter.
    setMinimumSize(qMax(400, client_->MinimumReadableWidth()), 400);
    resize(1050, 650);
    timer3_.start();
    switcher_->ApplyStartState();
    if (const CProxyRecord* active = switcher_->ActiveProxy())
        tray_->ShowActiveProxy(QString::fromStdString(active->AddressText()));

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &CMainFrame::UpdateCommandStates);
    // Other threads change the busy state (a run ends, a stop completes);
    // the toolbar follows within a moment, as menus do when they open.
    commandWatch_.setInterval(200);
    connect(&commandWatch_, &QTimer::timeout, this, [this] {
        if (busy_.load() != busySeen_) UpdateCommandStates();
    });
    commandWatch_.start();
    UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
    Destroy();
    if (g_mainFrame == this) g_mainFrame = nullptr;
}

// --- timers --------------------------------------------------------------------

const QTimer& CMainFrame::Timer(int id) const {
    switch (id) {
    case 1: return timer1_;
    case 2: return timer2_;
    case 3: return timer3_;
    case 4: return timer4_;
    default: return timer5_;
    }
}

void CMainFrame::OnTimer1() {
    client_->UpdateProgressArea();
    testRun_->OnTimer1Tick();
}

void CMainFrame::OnTimer2() {
    busyAnimation_->setVisible(busy_.load() == kBusyTesting && !testRun_->StopRequested());
    TakeLastTestTime();
    // A filter that shows no row leaves the tested records as they were, so
    // only a list with no record at all forgets when it was tested.
    if (list_.master.empty()) list_.lastTestTime.clear();
    client_->UpdatePanel();
    UpdateCommandStates();
}

void CMainFrame::OnTimer3() {
    switcher_->StartFirefoxListener();
    versionCheck_ = std::make_unique<CVersionCheck>(*this, [this](const std::string& url) {
        const QUrl page(QString::fromStdString(url));
        OnWindowThread([this, page] { OpenUrl(page); });
    });
    versionCheck_->Start(settings_, [this] { return SystemProxy(); });
}

void CMainFrame::OnTimer5() {
    const CProxyRecord* active = switcher_->ActiveProxy();
    const std::string address = active ? active->AddressText() : std::string();
    tray_->ShowActiveProxy(QString::fromStdString(address));
    // A menu open during a switch shows the new state at once.
    if (tray_->Menu()->isVisible()) {
        UpdateCommandStates();
        tray_->PrepareMenu();
    }
    if (address == trayProxy_) return;
    if (active) {
        if (trayProxy_.empty()) tray_->Animate(500);
        tray_->ShowBalloon(QStringLiteral("You are using the proxy ") + QString::fromStdString(address) +
                           QStringLiteral("."));
    } else {
        tray_->StopAnimation();
        tray_->ShowBalloon(QStringLiteral("You are using direct connection."));
    }
    trayProxy_ = address;
}

StatusFigures CMainFrame::CurrentFigures() const {
    StatusFigures f;
    // The whole list, also while a filter shows only some of it.
    f.total = static_cast<int>(list_.master.size());
    f.working = list_.working.load();
    f.anonymous = list_.anonymous.load();
    f.switchCount = switcher_ ? static_cast<int>(switcher_->SwitchList().size()) : 0;
    f.progress = testRun_ ? testRun_->Progress() : 0;
    f.busyState = busy_.load();
    f.lastTested = QString::fromStdString(list_.lastTestTime);
    if (switcher_ && switcher_->ActiveProxy()) f.activeProxy = QString::fromStdString(switcher_->ActiveProxy()->AddressText());
    return f;
}

// --- tray, pages, close ------------------------------------------------------------------

void CMainFrame::OpenUrl(const QUrl& url) {
    const bool opened = options_.openUrl ? options_.openUrl(url) : QDesktopServices::openUrl(url);
    // Without a browser or file viewer the desktop opens nothing and says
    // nothing: the log does.
    if (!opened) {
        Log("Could not open " + url.toDisplayString().toStdString() +
            ": the desktop has no program for it.\r\n");
    }
}

QUrl CMainFrame::VendorPage(const char* path) const {
    return QUrl(QString::fromStdString(VendorPageUrl(settings_.VendorSite, path)));
}

// The help is the user's guide shipped with the program, with or without a
// list service: a service of one's own has no help pages to serve.
void CMainFrame::OpenHelp(const QString& section) {
    const QString path = QString::fromStdString(ProgramFolder() + "/" + kLocalHelpFile);
    if (!helpWindow_) {
        auto* window = new CHelpWindow(this);
        if (!window->Load(path)) {
            delete window;
            ShowPrompt(QStringLiteral("The help file %1 is missing or cannot be read.").arg(path), false);
            return;
        }
        helpWindow_ = window;
    }
    if (hotKey_) helpWindow_->SetHotKeyLine(hotKey_->RouteText());
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
    // Scrolling needs the laid-out text of a shown window.
    QMetaObject::invokeMethod(helpWindow_, [window = helpWindow_, section] { window->ShowSection(section); },
                              Qt::QueuedConnection);
}

void CMainFrame::HideToTray() {
    tray_->MinimiseToTray();
    // Without a tray the window was minimised, not put in the tray.
    if (tray_->HasIcon()) tray_->ShowBalloon(QStringLiteral("I'm in the system tray."));
}

void CMainFrame::ShowMainWindowCommand() {
    if (!tray_->WindowShown()) {
        tray_->RestoreFromTray();
    } else {
        HideToTray();
    }
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising hides the window into the tray where there is one.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_->HasIcon()) {
        QMetaObject::invokeMethod(this, [this] { HideToTray(); }, Qt::QueuedConnection);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (destroyed_) {
        event->accept();
        return;
    }
    // The automatic refresh waiting for its next cycle checks nothing.
    const int busy = busy_.load();
    if ((busy == kBusyTesting || busy == kBusyStopping) &&
        !ShowPrompt(QStringLiteral("I'm still checking the proxies. Do you really want to exit?"), true)) {
        event->ignore();
        return;
    }
    // Leaving opens no page: the program stays on this machine.
    switcher_->OnClose();
    event->accept();
    Destroy();
    emit Closed();
}

void CMainFrame::EndSession() {
    if (destroyed_) return;
    endingSession_ = true;
    switcher_->OnClose();
    Destroy();
    hide();
    emit Closed();
}

void CMainFrame::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // The download leaves its remaining steps before its waits for the
    // window are released below, so that none of them goes on as if answered.
    if (download_) download_->RequestCancel();
    if (countryUpdater_) countryUpdater_->Cancel();
    shuttingDown_ = true;
    {
        std::lock_guard lock(promptLock_);
        promptDone_.notify_all();
    }
    // Nothing may reach the parts taken down below: no timer, command,
    // click or clipboard change is handled from here on.
    for (QTimer* timer : {&timer1_, &timer2_, &timer3_, &timer4_, &timer5_, &commandWatch_}) {
        timer->stop();
        timer->disconnect();
    }
    for (QObject* sender : std::initializer_list<QObject*>{commands_, filterBar_, listView_, listView_->horizontalHeader(),
                                                           listView_->selectionModel(), QApplication::clipboard()})
        sender->disconnect(this);
    if (versionCheck_) versionCheck_->Cancel();
    if (testRun_) testRun_->Shutdown();
    if (download_) download_->Join();
    if (countryUpdater_) countryUpdater_->Join();
    versionCheck_.reset();
    tray_->Remove();
    TakeLastTestTime();
    // A failed last save would lose every result since the one before: the
    // user may mend the folder and try again.  The end of a session cannot
    // wait for an answer; the failure stays in the log and on stderr.
    if (model_ && !model_->SaveListFile()) {
        bool saved = false;
        while (!saved && !endingSession_ && ShowPrompt(QString::fromStdString(model_->UnsavedListQuestion()), true))
            saved = model_->SaveListFile();
        if (!saved) std::fprintf(stderr, "vantor: %s\n", model_->UnsavedListNotice().c_str());
    }
    hotKey_.reset();
    switcher_.reset();
    testRun_.reset();
    listView_->setUpdatesEnabled(false);
    list_.Clear();
    listView_->ResetItemCount();
    listView_->setUpdatesEnabled(true);
}
