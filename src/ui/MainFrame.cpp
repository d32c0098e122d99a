/*
 * The main window builds the command table, menus, toolbar, context and tray menus, list view, log
 * pane and timers. It owns the list model, test run and proxy switcher, and serves them as host
 * for log lines, prompts, redraws and timers. Calls from other threads reach it through
 * OnWindowThread or a queued invocation, and these are dropped once destroyed_ is set. Every
 * command goes to OnCommand: switching ids go to the switcher, the rest to the model, the test run
 * or the window, and a state refresh follows. Destroy runs once, whether from close, session end
 * or the destructor. It releases waiting prompts, shuts the test run down, saves the list and
 * drops the switcher before clearing the list.
 */
#include "ui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QThread>
#include <QToolBar>

#include "download/VendorSite.h"
#include "download/WebFetch.h"
#include "model/ListModel.h"
#include "platform/Paths.h"
#include "platform/gui/hotkey/SwitchHotKey.h"
#include "platform/proxy/SystemProxy.h"
#include "switching/ProxySwitcher.h"
#include "testing/TestRun.h"
#include "ui/AddProxyDlg.h"
#include "ui/Artwork.h"
#include "ui/BusyAnimation.h"
#include "ui/CommandIds.h"
#include "ui/CommandTable.h"
#include "ui/FilterBar.h"
#include "ui/FrameClient.h"
#include "ui/LogPane.h"
#include "ui/QuickList.h"
#include "ui/SystemTray.h"
#include "ui/VersionCheck.h"

namespace {

// Atomic, so MainFrame() may read the pointer from any thread. The destructor clears it only while
// it still points at this window.
std::atomic<CMainFrame*> g_mainFrame{nullptr};

// Latin-1 maps each byte to one character, and the explicit length means the text need not end in
// a null.
QString FromText(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// Commands that belong to parts this build does not have yet: the list
// download, export and clipboard copy, the settings sheet, the country
// filter and the system check.  They stay disabled rather than pretend.
constexpr int kUnavailableCommands[] = {
    ID_DOWNLOAD_LIST, ID_DOWNLOAD_PREMIUM, ID_DOWNLOAD_HTTPS,  ID_DOWNLOAD_GOOGLE, ID_DOWNLOAD_NORMAL,
    ID_AUTO_FRESH,    ID_EMPTY_BEFORE_DOWNLOAD, ID_EXPORT_ALL, ID_EXPORT_SELECTED, ID_COPY,
    ID_SETTINGS,      ID_SWITCH_SETTINGS, ID_FILTER,           ID_FILTER_BAR,      ID_SYSTEM_CHECK,
};

// Enabled only while nothing else works on the list.
constexpr int kIdleOnlyCommands[] = {
    ID_LOAD_LIST,       ID_EXPORT_ALL,        ID_TEST_ALL,       ID_TEST_SELECTED,    ID_DELETE_DUPLICATES,
    ID_DELETE,          ID_DELETE_TIMEOUTS,   ID_DELETE_DANGEROUS, ID_ADD,            ID_SETTINGS,
    ID_DOWNLOAD_LIST,   ID_RETRY_TIMEOUTS,    ID_SWITCH_SETTINGS, ID_DOWNLOAD_NORMAL, ID_DOWNLOAD_PREMIUM,
    ID_DOWNLOAD_HTTPS,  ID_DOWNLOAD_GOOGLE,   ID_FILTER,
};

// The ids OnCommand hands to the switcher, and whose label, enabled and checked states
// UpdateCommandStates takes from its CommandState.
constexpr int kSwitchingCommands[] = {
    kCmdEnableAutoSwitch, kCmdSetActive,   kCmdDirectConnection,
    kCmdAutoSwitching,    kCmdFirefoxSupport, kCmdSelectAllAutoSwitch,
};

}  // namespace

CMainFrame* MainFrame() { return g_mainFrame.load(); }

CMainFrame::CMainFrame(MainFrameOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setContextMenuPolicy(Qt::NoContextMenu);
    commands_ = new CCommandTable(this);
    // Actions made by commands_ reach OnCommand through Triggered, whichever menu or bar holds
    // them.
    connect(commands_, &CCommandTable::Triggered, this, &CMainFrame::OnCommand);

    tray_ = new CSystemTray(this, commands_, this);
    // The tray calls this hook to add the switch-list entries to its menu, and ExtendTrayMenu
    // rebuilds them on every call.
    tray_->extendMenu = [this](QMenu* menu) { ExtendTrayMenu(menu); };
    g_mainFrame = this;

    // The client pulls its figures through this callback. CurrentFigures tests switcher_ and
    // testRun_ for null because both are made further down.
    client_ = new CFrameClient([this] { return CurrentFigures(); }, this);
    setCentralWidget(client_);
    filterBar_ = new CFilterBar(QStringLiteral("Filters: Show all the country"), client_);
    connect(filterBar_, &CFilterBar::Clicked, this, [this] { OnCommand(ID_FILTER_BAR); });

    // CreateMenus looks actions up in menuActions_, so CreateCommands must run before it.
    CreateCommands();
    CreateToolBar();
    busyAnimation_ = new CBusyAnimation(client_);
    busyAnimation_->hide();
    CreateMenus();

    listView_ = new CQuickList(list_.view, client_);
    // A header click sorts by that column and returns to the top row.
    connect(listView_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { model_->SortByHeader(column); listView_->scrollToTop(); });
    // switcher_ is made later in this constructor; the lambda only runs on a double click, after
    // construction.
    connect(listView_, &QAbstractItemView::doubleClicked, this, [this] { switcher_->OnListDoubleClick(); });
    connect(listView_, &CQuickList::ContextMenuWanted, this, &CMainFrame::ShowContextMenu);
    connect(listView_, &CQuickList::GuideClicked, this, [this] { OpenUrl(VendorPage(kHelpPage)); });
    // Selection changes refresh the labels that depend on the first selected row, such as set
    // active or disconnect.
    connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CMainFrame::UpdateCommandStates);
    CreateContextMenu();

    // Relative file paths resolve against the program folder from here on.
    QDir::setCurrent(QString::fromStdString(ProgramFolder()));
    CreateFolderPath(DataFolder());

    log_ = new CLogPane(client_);
    // All five children must exist by now, so log_ is made just before this call.
    client_->SetChildren(toolBar_, filterBar_, busyAnimation_, listView_, log_);
    AppendLog(QStringLiteral("Thanks for using Vantor, a Kelmar product.\r\n"));

    settings_ = LoadSettings(DataFolder() + "VNT_Setting.ini", OsVersionCode(), ProgramFolder());

    // Lists and threads need the window's timers and prompts set up first.
    timer1_.setInterval(1000);
    // Timer 1 repeats every second while StartProgressTimer has it running. It stops at
    // StopProgressTimer.
    connect(&timer1_, &QTimer::timeout, this, &CMainFrame::OnTimer1);
    // Single-shot timers restart on each start(), so a burst of ScheduleStatusRefresh calls within
    // 100 ms ends in one OnTimer2.
    timer2_.setSingleShot(true);
    timer2_.setInterval(100);
    connect(&timer2_, &QTimer::timeout, this, &CMainFrame::OnTimer2);
    timer3_.setSingleShot(true);
    // A zero-interval single shot fires once the event loop runs, after this constructor has
    // returned. OnTimer3 does its start-up work then.
    timer3_.setInterval(0);
    connect(&timer3_, &QTimer::timeout, this, &CMainFrame::OnTimer3);
    // Timer 4 paces the automatic list refresh of the list download.
    timer4_.setInterval(300000);
    // Started by StartTrayNotice; OnTimer5 then compares the active proxy with what the tray last
    // announced.
    timer5_.setSingleShot(true);
    timer5_.setInterval(100);
    connect(&timer5_, &QTimer::timeout, this, &CMainFrame::OnTimer5);

    // options_.systemProxy, when set, supplies the desktop setting; otherwise the session's own is
    // used.
    auto desktop = options_.systemProxy ? options_.systemProxy() : CreateSessionSystemProxy();
    SwitcherOptions switcherOptions;
    switcherOptions.firefox = options_.firefox;
    switcherOptions.programFolder = ProgramFolder();
    switcher_ = std::make_unique<CProxySwitcher>(list_, settings_, *this, *this, std::move(desktop), switcherOptions);

    TextFetcher fetch = [this](const std::string& url, int timeoutSeconds) {
        // settings_ is read on each fetch, so a changed download connection applies to the next
        // fetch without rebuilding the fetcher.
        return FetchUrlText(url, false, timeoutSeconds, WebConnectionFrom(settings_));
    };
    model_ = std::make_unique<CListModel>(list_, settings_, *this, *this, ListModelPaths::Default(), fetch);
    model_->LoadListFile();
    // Comes after LoadListFile so the switcher finds the active proxy among the loaded records.
    switcher_->RestoreFromList();
    // The test run shares busy_ with the window, and the 200 ms poll below follows its changes.
    testRun_ = std::make_unique<CTestRun>(list_, settings_, busy_, *this, *this);

    hotKey_ = CSwitchHotKey::Create(this);
    // Create may return null; the hot key is then simply not connected.
    if (hotKey_) connect(hotKey_.get(), &CSwitchHotKey::activated, this, [this] { switcher_->OnHotKey(); });

    setWindowTitle(QStringLiteral("Vantor 1.29"));
    setWindowIcon(AppIcon());
    setMinimumSize(400, 400);
    resize(1050, 650);
    timer3_.start();
    // Applied only once the list, model and test run all exist.
    switcher_->ApplyStartState();

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &CMainFrame::UpdateCommandStates);
    // Other threads change the busy state (a run ends, a stop completes);
    // the toolbar follows within a moment, as menus do when they open.
    commandWatch_.setInterval(200);
    connect(&commandWatch_, &QTimer::timeout, this, [this] {
        // busySeen_ is the value UpdateCommandStates last saw, so this poll refreshes only when
        // the busy state has changed.
        if (busy_.load() != busySeen_) UpdateCommandStates();
    });
    commandWatch_.start();
    UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
    Destroy();
    if (g_mainFrame == this) g_mainFrame = nullptr;
}

// --- commands ----------------------------------------------------------------

void CMainFrame::CreateCommands() {
    // The menu-bar actions, made first so that they carry the accelerators.
    struct Entry {
        int id;
        const char* label;
        QKeySequence key;
    };
    const Entry entries[] = {
        {ID_DOWNLOAD_LIST, "&Download List", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {ID_SYSTEM_CHECK, "System &Check", {}},
        {ID_LOAD_LIST, "&Load List", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {ID_EXPORT_ALL, "&Export All", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {ID_EXPORT_SELECTED, "Export &Selected", {}},
        {ID_HIDE_TO_TRAY, "&Hide to Tray", {}},
        {ID_DOWNLOAD_PREMIUM, "All premium proxies", {}},
        {ID_DOWNLOAD_HTTPS, "Https proxies", {}},
        {ID_DOWNLOAD_NORMAL, "Download normal list", {}},
        {ID_AUTO_FRESH, "Auto fresh list and switching", {}},
        {ID_EMPTY_BEFORE_DOWNLOAD, "Empty list before download", {}},
        {ID_SELECT_ALL, "&Select All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {ID_REVERSE_SELECTION, "&Reverse Selection", {}},
        {ID_COPY, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {ID_PASTE, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {ID_ADD, "&Add", QKeySequence(Qt::Key_Insert)},
        {ID_DELETE, "&Delete", QKeySequence(Qt::Key_Delete)},
        {ID_DELETE_DUPLICATES, "Delete duplicate proxies", {}},
        {ID_DELETE_TIMEOUTS, "Delete timeout proxies", {}},
        {ID_DELETE_DANGEROUS, "Delete dangerous proxies", {}},
        {ID_FILTER, "&Filter", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {ID_TEST_ALL, "&All", {}},
        {ID_TEST_SELECTED, "&Selected", {}},
        {ID_TEST_STOP, "S&top", {}},
        {ID_RETRY_TIMEOUTS, "Retry the timout proxies", {}},
        {ID_SETTINGS, "S&etting", {}},
        {ID_DIRECT_CONNECTION, "Use direct connection", {}},
        {ID_AUTO_SWITCHING, "Use automatic switching", {}},
        {ID_SHOW_MY_IP, "Show my IP address", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {ID_SET_ACTIVE, "Set as current active proxy", {}},
        {ID_ENABLE_AUTO_SWITCH, "Enable for auto switching", {}},
        {ID_SELECT_ALL_AUTO_SWITCH, "Select all for auto switching", {}},
        {ID_SWITCH_SETTINGS, "Proxy switching settings", {}},
        {ID_FIREFOX_SUPPORT, "Add Firefox proxy support", {}},
        {ID_HELP, "&Help", {}},
        {ID_APP_ABOUT, "&About", {}},
        {ID_APP_EXIT, "E&xit VNT", {}},
        {ID_DOWNLOAD_GOOGLE, "", {}},
    };
    // Each command's action is kept by id for CreateMenus. The toolbar, context menu and tray menu
    // make further actions with the same ids.
    for (const Entry& e : entries) menuActions_.insert(e.id, commands_->Make(e.id, QString::fromLatin1(e.label), e.key));
    // These stay disabled, and OnCommand refuses them.
    for (int id : kUnavailableCommands) commands_->MarkUnavailable(id);
}

void CMainFrame::CreateMenus() {
    auto fill = [this](const QString& title, std::initializer_list<int> ids) {
        QMenu* menu = menuBar()->addMenu(title);
        for (int id : ids) {
            // 0 marks a separator, and an id with no action in menuActions_ is skipped.
            if (id == 0) {
                menu->addSeparator();
            } else if (QAction* a = menuActions_.value(id)) {
                menu->addAction(a);
            }
        }
        // Refreshed on opening, so labels and checks match the current selection and switching
        // state.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        return menu;
    };
    QMenu* file = fill(QStringLiteral("&File"), {ID_DOWNLOAD_LIST, ID_SYSTEM_CHECK, ID_LOAD_LIST, 0, ID_EXPORT_ALL,
                                                 ID_EXPORT_SELECTED, 0, ID_HIDE_TO_TRAY, ID_APP_EXIT});
    // The connection-limit check concerns old systems only.
    if (OsVersionCode() >= 107) file->removeAction(menuActions_.value(ID_SYSTEM_CHECK));
    fill(QStringLiteral("&List"), {ID_DOWNLOAD_NORMAL, ID_DOWNLOAD_PREMIUM, ID_DOWNLOAD_HTTPS, 0, ID_AUTO_FRESH,
                                   ID_EMPTY_BEFORE_DOWNLOAD});
    fill(QStringLiteral("&Edit"), {ID_SELECT_ALL, ID_REVERSE_SELECTION, 0, ID_COPY, ID_PASTE, 0, ID_ADD, ID_DELETE,
                                   ID_DELETE_DUPLICATES, ID_DELETE_TIMEOUTS, ID_DELETE_DANGEROUS, 0, ID_FILTER});
    fill(QStringLiteral("&Test"), {ID_TEST_ALL, ID_TEST_SELECTED, ID_TEST_STOP, ID_RETRY_TIMEOUTS, 0, ID_SETTINGS});
    fill(QStringLiteral("&Switch"), {ID_SET_ACTIVE, ID_ENABLE_AUTO_SWITCH, ID_SELECT_ALL_AUTO_SWITCH, 0,
                                     ID_DIRECT_CONNECTION, ID_AUTO_SWITCHING, ID_SHOW_MY_IP, 0, ID_SWITCH_SETTINGS,
                                     ID_FIREFOX_SUPPORT});
    fill(QStringLiteral("&Help"), {ID_HELP, ID_APP_ABOUT});
}

void CMainFrame::CreateToolBar() {
    toolBar_ = new QToolBar(client_);
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setStyleSheet(QStringLiteral("QToolBar { border: 0px; background: transparent; spacing: 2px; }"));
    struct Button {
        int id;
        ToolIcon icon;
        const char* tip;
    };
    const Button buttons[] = {
        {ID_LOAD_LIST, ToolIcon::LoadList, "Load proxy list"},
        {ID_DOWNLOAD_LIST, ToolIcon::DownloadList, "Download proxy list"},
        {0, {}, nullptr},
        {ID_EXPORT_ALL, ToolIcon::ExportAll, "Save the whole list"},
        {0, {}, nullptr},
        {ID_TEST_SELECTED, ToolIcon::TestSelected, "Test the selected proxies"},
        {ID_TEST_STOP, ToolIcon::Stop, "Stop testing"},
        {0, {}, nullptr},
        {ID_ADD, ToolIcon::Add, "Add a proxy"},
        {ID_DELETE, ToolIcon::Delete, "Delete the selected proxies"},
        {ID_SET_ACTIVE, ToolIcon::SetActive, "Connect/disconnect to this proxy"},
        {0, {}, nullptr},
        {ID_SETTINGS, ToolIcon::Settings, "Settings"},
        {0, {}, nullptr},
        {ID_APP_ABOUT, ToolIcon::About, "About VNT"},
        {ID_APP_EXIT, ToolIcon::Exit, "Exit VNT"},
    };
    for (const Button& b : buttons) {
        if (b.id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* a = commands_->Make(b.id, QString::fromLatin1(b.tip));
        a->setIcon(ToolbarIcon(b.icon));
        a->setToolTip(QString::fromLatin1(b.tip));
        a->setObjectName(QStringLiteral("toolbar-%1").arg(b.id));
        toolBar_->addAction(a);
    }
}

void CMainFrame::CreateContextMenu() {
    contextMenu_ = new QMenu(this);
    struct Item {
        int id;
        const char* label;
    };
    const Item items[] = {
        {ID_SET_ACTIVE, "Set as current active proxy"},
        {ID_ENABLE_AUTO_SWITCH, "Enable for auto switching"},
        {0, nullptr},
        {ID_DIRECT_CONNECTION, "Use direct connection"},
        {ID_AUTO_SWITCHING, "Use automatic switching"},
        {ID_SHOW_MY_IP, "Show my IP address"},
        {0, nullptr},
        {ID_TEST_SELECTED, "Verify selected proxies"},
        {ID_TEST_ALL, "Verify all the proxies"},
        {ID_RETRY_TIMEOUTS, "Retry the timout proxies"},
        {0, nullptr},
        {ID_DELETE, "Delete selected proxies"},
        {ID_DELETE_DUPLICATES, "Delete duplicate proxies"},
        {ID_DELETE_TIMEOUTS, "Delete timeout proxies"},
        {0, nullptr},
        {ID_COPY, "Copy them to the clipboard"},
        {ID_PASTE, "Paste from the clipboard"},
        {0, nullptr},
        {ID_EXPORT_SELECTED, "Export the select proxies"},
    };
    for (const Item& item : items) {
        if (item.id == 0) {
            contextMenu_->addSeparator();
        } else {
            contextMenu_->addAction(commands_->Make(item.id, QString::fromLatin1(item.label)));
        }
    }
}

void CMainFrame::ShowContextMenu(const QPoint& globalPos) {
    // States are refreshed just before the popup so its labels match the current selection.
    UpdateCommandStates();
    contextMenu_->popup(globalPos);
}

void CMainFrame::ExtendTrayMenu(QMenu* menu) {
    // Entries added on the previous call are taken out and deleted first, so each call builds them
    // anew from TrayEntries.
    for (QAction* a : trayEntries_) {
        menu->removeAction(a);
        delete a;
    }
    trayEntries_.clear();
    // switcher_ is null after Destroy, and the menu then keeps only its fixed items.
    if (!switcher_) return;
    const std::vector<TraySwitchEntry> entries = switcher_->TrayEntries();
    if (entries.empty()) return;
    // The entries go between a separator of their own and the one above
    // "Show main window".
    QAction* before = menu->actions().value(3);
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(before, separator);
    trayEntries_.append(separator);
    for (const TraySwitchEntry& entry : entries) {
        auto* a = new QAction(QString::fromStdString(entry.label), menu);
        a->setData(entry.id);
        a->setCheckable(true);
        a->setChecked(entry.checked);
        // Each action keeps its own id, and OnCommand sends ids in the switch-entry range to the
        // switcher.
        connect(a, &QAction::triggered, this, [this, id = entry.id] { OnCommand(id); });
        menu->insertAction(before, a);
        trayEntries_.append(a);
    }
}

void CMainFrame::OnCommand(int id) {
    // Nothing runs for an unavailable id, not even the state refresh at the end.
    if (!commands_->IsAvailable(id)) return;
    // Tray switch entries go to the switcher, followed by a state refresh, the same as the
    // switching commands below.
    if (id >= ID_SWITCH_FIRST && id <= ID_SWITCH_LAST) {
        switcher_->HandleCommand(id);
        UpdateCommandStates();
        return;
    }
    for (int s : kSwitchingCommands) {
        if (s == id) {
            switcher_->HandleCommand(id);
            UpdateCommandStates();
            return;
        }
    }
    switch (id) {
    case ID_LOAD_LIST: LoadListCommand(); break;
    case ID_PASTE: PasteCommand(); break;
    case ID_ADD: AddCommand(); break;
    case ID_DELETE: {
        // One flag per view row. With 10 rows and rows 2 and 5 selected, only flags 2 and 5 are
        // true, and a row number past the end is ignored.
        RowSelection selected(list_.view.size(), false);
        for (int row : listView_->SelectedRows()) {
            if (static_cast<size_t>(row) < selected.size()) selected[static_cast<size_t>(row)] = true;
        }
        listView_->clearSelection();
        model_->DeleteSelected(selected);
        break;
    }
    case ID_DELETE_DUPLICATES: model_->DeleteDuplicates(); break;
    case ID_DELETE_TIMEOUTS: model_->DeleteTimeouts(); break;
    case ID_DELETE_DANGEROUS: model_->DeleteDangerous(); break;
    case ID_SELECT_ALL: listView_->SelectAllRows(); break;
    case ID_REVERSE_SELECTION: listView_->ReverseSelection(); break;
    case ID_TEST_ALL: testRun_->TestAll(); break;
    case ID_TEST_SELECTED: testRun_->TestSelected(listView_->SelectedRows()); break;
    case ID_RETRY_TIMEOUTS: testRun_->RetryTimeouts(); break;
    case ID_TEST_STOP: testRun_->Stop(); break;
    case ID_HIDE_TO_TRAY: HideToTray(); break;
    case ID_SHOW_MAIN_WINDOW: ShowMainWindowCommand(); break;
    case ID_SHOW_MY_IP:
        // With no IP echo address set, the command does nothing.
        if (!settings_.IpEchoUrl.empty()) OpenUrl(QUrl(QString::fromStdString(settings_.IpEchoUrl)));
        break;
    case ID_HELP: OpenUrl(VendorPage(kHelpPage)); break;
    case ID_APP_ABOUT: ShowPrompt(QStringLiteral("Vantor 1.29\nA Kelmar product."), false); break;
    case ID_APP_EXIT: close(); break;
    default: break;
    }
    UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
    // Stored in busySeen_ for the poll set up in the constructor.
    const int busy = busy_.load();
    busySeen_ = busy;
    const bool idle = busy == 0;
    for (int id : kIdleOnlyCommands) commands_->SetEnabled(id, idle);
    // Stop is offered while testing or during the automatic refresh. It is not offered in busy
    // state 2, the download or a stop already under way.
    commands_->SetEnabled(ID_TEST_STOP, busy == kBusyTesting || busy == kBusyAutoRefresh);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    // Paste needs an idle list and text on the clipboard; the clipboard's dataChanged signal keeps
    // this current.
    commands_->SetEnabled(ID_PASTE, idle && clip && clip->hasText());
    // Can run before switcher_ exists, since selection signals are connected earlier, and after
    // Destroy resets it.
    if (!switcher_) return;
    for (int id : kSwitchingCommands) {
        SwitchCommandState state = switcher_->CommandState(id);
        // Only fields the switcher filled in are applied. Direct connection, for one, gives
        // enabled and checked but no label, so its label stays.
        if (!state.handled) continue;
        if (state.label) commands_->SetLabel(id, QString::fromStdString(*state.label));
        if (state.enabled) commands_->SetEnabled(id, *state.enabled);
        if (state.checked) commands_->SetChecked(id, *state.checked);
    }
}

void CMainFrame::LoadListCommand() {
    // The list stays as it is while a test or a download works on it.
    if (busy_.load() != 0) return;
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("Proxy File (*.txt);;All Files (*)"));
    LoadListFrom(path);
}

// The path goes to the model in the local 8-bit encoding.
void CMainFrame::LoadListFrom(const QString& path) { model_->LoadList(path.toLocal8Bit().toStdString()); }

void CMainFrame::PasteCommand() {
    const QString text = QApplication::clipboard()->text();
    // toLatin1 turns characters outside Latin-1 into '?'.
    model_->Paste(text.toLatin1().toStdString());
}

void CMainFrame::AddCommand() {
    // The model decides first whether a proxy may be added; the dialog is not shown otherwise.
    if (!model_->MayAddProxy()) return;
    CAddProxyDlg dialog(
        [this](const QString& ip, const QString& port) {
            // The result goes back to the dialog, and only an accepted proxy scrolls the list to
            // the bottom.
            const bool added = model_->AddProxy(ip.toLatin1().toStdString(), port.toLatin1().toStdString());
            if (added) listView_->scrollToBottom();
            return added;
        },
        this);
    dialog.exec();
}

// --- timers --------------------------------------------------------------------

const QTimer& CMainFrame::Timer(int id) const {
    // Any id other than 1 to 4 gives timer 5.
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
    // The animation shows only while testing and before a stop has been asked for.
    busyAnimation_->setVisible(busy_.load() == kBusyTesting && !testRun_->StopRequested());
    TakeLastTestTime();
    // An emptied list also drops its last test time, so the panel shows none.
    if (list_.view.empty()) list_.lastTestTime.clear();
    client_->UpdatePanel();
    UpdateCommandStates();
}

void CMainFrame::OnTimer3() {
    switcher_->StartFirefoxListener();
    // The page is opened through OnWindowThread, so this callback may be called from any thread.
    versionCheck_ = std::make_unique<CVersionCheck>(*this, [this](const std::string& url) {
        const QUrl page(QString::fromStdString(url));
        OnWindowThread([this, page] { OpenUrl(page); });
    });
    versionCheck_->Start(settings_);
}

void CMainFrame::OnTimer5() {
    const CProxyRecord* active = switcher_->ActiveProxy();
    // trayIndicator_ holds what was last announced, so a balloon appears only on a change between
    // proxy and direct connection. A change from one proxy to another stays silent.
    if (active && !trayIndicator_) {
        trayIndicator_ = true;
        tray_->Animate(500);
        tray_->ShowBalloon(QStringLiteral("You are using the proxy ") + QString::fromStdString(active->AddressText()) +
                           QStringLiteral("."));
    } else if (!active && trayIndicator_) {
        trayIndicator_ = false;
        tray_->StopAnimation();
        tray_->ShowBalloon(QStringLiteral("You are using direct connection."));
    }
}

StatusFigures CMainFrame::CurrentFigures() const {
    StatusFigures f;
    f.total = static_cast<int>(list_.view.size());
    f.working = list_.working.load();
    f.anonymous = list_.anonymous.load();
    // Zero members and no progress are reported while switcher_ or testRun_ does not exist.
    f.switchCount = switcher_ ? static_cast<int>(switcher_->SwitchList().size()) : 0;
    f.progress = testRun_ ? testRun_->Progress() : 0;
    f.busyState = busy_.load();
    f.lastTested = QString::fromStdString(list_.lastTestTime);
    // The address is filled in only while a proxy is active; otherwise activeProxy stays empty.
    if (switcher_ && switcher_->ActiveProxy()) f.activeProxy = QString::fromStdString(switcher_->ActiveProxy()->AddressText());
    return f;
}

// --- log and message boxes -----------------------------------------------------------

bool CMainFrame::OnWindowThreadNow() const { return QThread::currentThread() == thread(); }

void CMainFrame::OnWindowThread(std::function<void()> task) {
    // On the window thread the task runs at once, before OnWindowThread returns; from elsewhere it
    // is queued.
    if (OnWindowThreadNow()) {
        task();
    } else {
        // Work queued by other threads is dropped once the window is being
        // destroyed; the destroy sequence saves the list itself.
        QMetaObject::invokeMethod(
            this, [this, task = std::move(task)] { if (!destroyed_) task(); }, Qt::QueuedConnection);
    }
}

void CMainFrame::AppendLog(const QString& text, bool replace) { log_->Append(text, replace); }

void CMainFrame::Log(std::string_view text) {
    // The text is copied into a QString before queuing, since the caller's string_view need not
    // outlive this call.
    QString copy = FromText(text);
    OnWindowThread([this, copy] { AppendLog(copy); });
}

void CMainFrame::ClearLog() {
    OnWindowThread([this] { log_->Clear(); });
}

void CMainFrame::Message(std::string_view text) {
    const QString copy = FromText(text);
    if (OnWindowThreadNow()) {
        ShowPrompt(copy, false);
    } else {
        PromptFromWorker(copy, false);
    }
}

bool CMainFrame::Ask(std::string_view question) {
    const QString copy = FromText(question);
    return OnWindowThreadNow() ? ShowPrompt(copy, true) : PromptFromWorker(copy, true);
}

bool CMainFrame::ShowPrompt(const QString& text, bool question) {
    // When options_.prompt is set, it answers in place of a message box.
    if (options_.prompt) return options_.prompt(text, question);
    // The box has the window as its parent only while the window is visible.
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information, QStringLiteral("Vantor"), text,
                    question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, isVisible() ? this : nullptr);
    // Only Yes counts, so an information box always gives false.
    return box.exec() == QMessageBox::Yes;
}

bool CMainFrame::PromptFromWorker(const QString& text, bool question) {
    // The asking thread waits for the window thread's answer.  A plain
    // blocking queued call could never return once the window thread itself
    // waits for that thread on shutdown, so the wait also ends there.
    struct Pending {
        bool done = false;
        bool answer = false;
    };
    // Held by a shared pointer because the queued call may still run after a shutdown has ended
    // the wait and this function has returned.
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        this,
        [this, pending, text, question] {
            bool answer = false;
            // Once shutting down, no box is shown and the answer is false.
            if (!shuttingDown_) answer = ShowPrompt(text, question);
            std::lock_guard lock(promptLock_);
            pending->answer = answer;
            pending->done = true;
            promptDone_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(promptLock_);
    promptDone_.wait(lock, [&] { return pending->done || shuttingDown_.load(); });
    // A wait ended by shutdown before the answer came gives false.
    return pending->done && pending->answer;
}

// --- ITestRunHost -------------------------------------------------------------------

void CMainFrame::StartProgressTimer() {
    OnWindowThread([this] {
        // Started on the window thread that owns the timer, whatever thread asks, as a QTimer must
        // be started from its own thread.
        timer1_.start();
        UpdateCommandStates();
    });
}

void CMainFrame::StopProgressTimer() {
    OnWindowThread([this] {
        timer1_.stop();
        // Stopping also repaints the panel once, so the run's last figures show.
        client_->UpdatePanel();
        UpdateCommandStates();
    });
}

void CMainFrame::ScheduleStatusRefresh() {
    OnWindowThread([this] { timer2_.start(); });
}

void CMainFrame::ShowBusyAnimation() {
    OnWindowThread([this] { busyAnimation_->show(); });
}

void CMainFrame::RedrawRow(int row) {
    OnWindowThread([this, row] { listView_->RedrawRow(row); });
}

void CMainFrame::RedrawVisibleRows() {
    OnWindowThread([this] { listView_->RedrawVisibleRows(); });
}

void CMainFrame::RemoveDuplicates() { model_->RemoveDuplicates(); }

void CMainFrame::SortBySpeed() {
    OnWindowThread([this] { model_->SortByColumn(4, true); });
}

void CMainFrame::SaveListFile() {
    OnWindowThread([this] {
        // The last run time is taken first so the saved file carries it.
        TakeLastTestTime();
        model_->SaveListFile();
    });
}

void CMainFrame::TakeLastTestTime() {
    if (!testRun_) return;
    const std::string runTime = testRun_->LastTested();
    // An empty or unchanged run time leaves lastTestTime alone, so a time OnTimer2 cleared for an
    // empty list is not put back by the same run.
    if (runTime.empty() || runTime == lastRunTime_) return;
    lastRunTime_ = runTime;
    list_.lastTestTime = runTime;
}

void CMainFrame::RebuildSwitchList() {
    OnWindowThread([this] { switcher_->RebuildSwitchList(); });
}

void CMainFrame::CheckListChanged() {
    OnWindowThread([this] { switcher_->ListChanged(); });
}

bool CMainFrame::OpenCountryDatabase() {
    // Imports, the only other users of the database, wait while a run is busy.
    CCountryDatabase& db = model_->Countries();
    // An Open result of 0 means usable. The database is closed at once, as this only tests that it
    // opens.
    const bool usable = db.Open() == 0;
    db.Close();
    return usable;
}

void CMainFrame::SaveNewJudge(const std::string& judgeUrl) {
    OnWindowThread([this, judgeUrl] {
        // The new judge address is also written to the settings file at once.
        settings_.ProxyJudge = judgeUrl;
        SaveSettings(settings_, DataFolder() + "VNT_Setting.ini");
    });
}

void CMainFrame::UseSpeedTestOnly() {
    OnWindowThread([this] {
        // These two changes stay in memory; nothing is written to the settings file.
        settings_.TestAnon = 0;
        settings_.TestDelay = 1;
    });
}

void CMainFrame::OpenDownloadConnectionPage() {
    // The settings sheet is not part of this build; say where to look.
    Log("Set the download connection in VNT_Setting.ini (ProxyOption).\r\n");
}

void CMainFrame::ShowTrayBalloon(std::string_view text) {
    const QString copy = FromText(text);
    OnWindowThread([this, copy] { tray_->ShowBalloon(copy); });
}

void CMainFrame::RunSystemCheck() {
    OnWindowThread([this] {
        // Only when OsVersionCode is 107 or more is a message shown; otherwise the call does
        // nothing.
        if (OsVersionCode() >= 107) Message("Your system is OK.");
    });
}

void CMainFrame::StopAutoRefresh() {}

std::string CMainFrame::SystemProxy() { return std::string(); }

// --- ISwitchHost ----------------------------------------------------------------------

std::vector<int> CMainFrame::SelectedRows() {
    std::vector<int> rows;
    for (const QModelIndex& index : listView_->selectionModel()->selectedRows()) rows.push_back(index.row());
    return rows;
}

void CMainFrame::StartTrayNotice() {
    // timer5_ is a 100 ms single shot, so notices asked for in quick succession end in one
    // OnTimer5.
    OnWindowThread([this] { timer5_.start(); });
}

void CMainFrame::SortByStatusAndScrollTop() {
    model_->SortByColumn(0, true);
    listView_->scrollToTop();
}

std::optional<CSettings> CMainFrame::OpenSwitchSettingsPage() { return std::nullopt; }

void CMainFrame::PostToWindowThread(std::function<void()> task) {
    // Always queued, even on the window thread, so the task never runs inside its caller. As with
    // OnWindowThread's queued path, it is dropped once destroyed_ is set.
    QMetaObject::invokeMethod(
        this, [this, task = std::move(task)] { if (!destroyed_) task(); }, Qt::QueuedConnection);
}

// --- IListHost ---------------------------------------------------------------------------

void CMainFrame::RedrawList() {
    OnWindowThread([this] {
        listView_->ResetItemCount();
        UpdateCommandStates();
    });
}

void CMainFrame::ListChanged() {
    OnWindowThread([this] {
        switcher_->ListChanged();
        ScheduleStatusRefresh();
    });
}

void CMainFrame::SetFilterText(std::string_view text) {
    const QString copy = FromText(text);
    OnWindowThread([this, copy] { filterBar_->SetText(copy); });
}

void CMainFrame::PostTestAll() {
    // Queued so ID_TEST_ALL runs after the current handler returns, and not at all once destroyed.
    QMetaObject::invokeMethod(
        this, [this] { if (!destroyed_) OnCommand(ID_TEST_ALL); }, Qt::QueuedConnection);
}

void CMainFrame::SetActiveProxy(CProxyRecord*) {
    // The switcher takes the active proxy from the loaded records itself
    // (RestoreFromList), right after the list file is loaded.
}

// --- tray, pages, close ------------------------------------------------------------------

void CMainFrame::OpenUrl(const QUrl& url) {
    if (options_.openUrl) {
        options_.openUrl(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

QUrl CMainFrame::VendorPage(const char* path) const {
    return QUrl(QString::fromStdString(VendorPageUrl(settings_.VendorSite, path)));
}

void CMainFrame::HideToTray() {
    tray_->MinimiseToTray();
    tray_->ShowBalloon(QStringLiteral("I'm in the system tray."));
}

void CMainFrame::ShowMainWindowCommand() {
    // Restores only a window that is neither shown nor minimised, one hidden in the tray; a shown
    // or minimised window goes to the tray.
    if (!isVisible() && !isMinimized()) {
        tray_->RestoreFromTray();
    } else {
        HideToTray();
    }
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising hides the window into the tray where there is one.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_->HasIcon()) {
        // Queued so the hide runs after this state change has been fully handled.
        QMetaObject::invokeMethod(this, [this] { HideToTray(); }, Qt::QueuedConnection);
    }
}

int CMainFrame::HourStamp(const QDateTime& local) {
    const QDate d = local.date();
    // Each hour adds 1 and each day 24, with a month counted as 30 days and a year as 365. Stamps
    // an hour apart differ by 1, and stamps a day apart by 24.
    return ((d.year() * 365) + (d.month() * 30) + d.day()) * 24 + local.time().hour();
}

bool CMainFrame::ExitPageDue(int closeTime, int now) {
    // closeTime 0 means none stored. With closeTime 1000, now 1030 is due (30 ≥ 25) and 1010 is
    // not. 970 is due again, since 970 - 1000 + 24 = -6 < 0, the clock having gone back more than
    // a day.
    return closeTime == 0 || now - closeTime >= 25 || now - closeTime + 24 < 0;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // After EndSession or an earlier Destroy, the window closes without asking.
    if (destroyed_) {
        event->accept();
        return;
    }
    // Only a busy list asks, and a No keeps the window open.
    if (busy_.load() != 0 && !ShowPrompt(QStringLiteral("I'm still checking the proxies. Do you really want to exit?"), true)) {
        event->ignore();
        return;
    }
    // The switcher must hear of the close before Destroy resets it.
    switcher_->OnClose();
    const int now = HourStamp(QDateTime::currentDateTime());
    // The new stamp is saved before the page opens, so the page opens at most once per 25 hours of
    // stamps.
    if (ExitPageDue(settings_.CloseTime, now)) {
        settings_.CloseTime = now;
        SaveSettings(settings_, DataFolder() + "VNT_Setting.ini");
        OpenUrl(VendorPage(kRaveloPage));
    }
    event->accept();
    Destroy();
    emit Closed();
}

void CMainFrame::EndSession() {
    if (destroyed_) return;
    switcher_->OnClose();
    Destroy();
    // Ending a session hides the window instead of closing it. A later closeEvent accepts at once
    // since destroyed_ is set.
    hide();
    emit Closed();
}

void CMainFrame::Destroy() {
    // Reached from closeEvent, EndSession and the destructor, and the flag makes every call after
    // the first return here.
    if (destroyed_) return;
    destroyed_ = true;
    shuttingDown_ = true;
    {
        // Notified under promptLock_ so a worker between testing shuttingDown_ and waiting cannot
        // miss the wake. This comes before testRun_->Shutdown, which a worker held in a prompt
        // could otherwise keep waiting.
        std::lock_guard lock(promptLock_);
        promptDone_.notify_all();
    }
    if (versionCheck_) versionCheck_->Cancel();
    if (testRun_) testRun_->Shutdown();
    versionCheck_.reset();
    tray_->Remove();
    timer1_.stop();
    timer2_.stop();
    timer5_.stop();
    commandWatch_.stop();
    TakeLastTestTime();
    if (model_) model_->SaveListFile();
    hotKey_.reset();
    // The switcher keeps pointers to records of list_, so it goes before list_.Clear.
    switcher_.reset();
    testRun_.reset();
    // Updates are off while the list is cleared and the view's row count reset, so no repaint sees
    // rows already gone.
    listView_->setUpdatesEnabled(false);
    list_.Clear();
    listView_->ResetItemCount();
    listView_->setUpdatesEnabled(true);
}
