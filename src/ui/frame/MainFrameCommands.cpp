// The window's commands: the command table with its menus, toolbar and
// context menu, the routing of each command and the menu-state rules.
#include "ui/frame/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QToolBar>

#include "common/CommandIds.h"
#include "download/VendorSite.h"
#include "model/ListModel.h"
#include "platform/Paths.h"
#include "probes/TestRun.h"
#include "switching/ProxySwitcher.h"
#include "ui/frame/Artwork.h"
#include "ui/download/CountryDataUpdater.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/FrameClient.h"
#include "ui/hotkey/SessionHotKey.h"
#include "ui/list/AddProxyDlg.h"
#include "ui/list/ImportKindDlg.h"
#include "ui/list/QuickList.h"
#include "ui/tray/SystemTray.h"

namespace {

// Enabled only while nothing else works on the list.
constexpr int kIdleOnlyCommands[] = {
    ID_LOAD_LIST,       ID_EXPORT_ALL,        ID_TEST_ALL,       ID_TEST_SELECTED,    ID_DELETE_DUPLICATES,
    ID_DELETE,          ID_DELETE_TIMEOUTS,   ID_DELETE_DANGEROUS, ID_ADD,            ID_SETTINGS,
    ID_DOWNLOAD_LIST,   ID_RETRY_TIMEOUTS,    ID_SWITCH_SETTINGS, ID_DOWNLOAD_NORMAL, ID_DOWNLOAD_PREMIUM,
    ID_DOWNLOAD_HTTPS,  ID_DOWNLOAD_GOOGLE,   ID_FILTER,
};

// OnCommand hands these ids to the switcher, and UpdateCommandStates lets the switcher set the
// label, enabled state and checked state of each id it reports as handled.
constexpr int kSwitchingCommands[] = {
    ID_ENABLE_AUTO_SWITCH, ID_SET_ACTIVE,   ID_DIRECT_CONNECTION,
    ID_AUTO_SWITCHING,    ID_FIREFOX_SUPPORT, ID_SELECT_ALL_AUTO_SWITCH,
};

}  // namespace

// --- commands ----------------------------------------------------------------

void CMainFrame::CreateCommands() {
    // The menu-bar actions, made first so that they carry the accelerators.
    struct Entry {
        int id;
        const char* label;
        QKeySequence key;
    };
    // The menu-bar actions are made in this table's order, and an empty key leaves a command
    // without an accelerator. ID_DOWNLOAD_GOOGLE has an empty label, so its action exists in
    // menuActions_ but is placed in no menu by CreateMenus.
    const Entry entries[] = {
        {ID_DOWNLOAD_LIST, "&Download List", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {ID_SYSTEM_CHECK, "System &Check", {}},
        {ID_UPDATE_COUNTRY_DATA, "Update country data", {}},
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
        {ID_HELP, "&Help", QKeySequence(QKeySequence::HelpContents)},
        {ID_APP_ABOUT, "&About", {}},
        {ID_APP_EXIT, "E&xit VNT", {}},
        {ID_DOWNLOAD_GOOGLE, "", {}},
    };
    // Each action is stored by id in menuActions_, which CreateMenus reads. commands_ must already
    // exist when this runs.
    for (const Entry& e : entries) menuActions_.insert(e.id, commands_->Make(e.id, QString::fromLatin1(e.label), e.key));
}

// fill builds one top-level menu from a list of ids, where 0 stands for a separator. An id with no
// action in menuActions_ is skipped, because value() returns null for it.
void CMainFrame::CreateMenus() {
    auto fill = [this](const QString& title, std::initializer_list<int> ids) {
        QMenu* menu = menuBar()->addMenu(title);
        for (int id : ids) {
            if (id == 0) {
                menu->addSeparator();
            } else if (QAction* a = menuActions_.value(id)) {
                menu->addAction(a);
            }
        }
        // Each menu refreshes the command states just before it opens, so its enabled and checked
        // marks follow the current busy state, clipboard and switcher.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        return menu;
    };
    // "System Check" stays on every system: here it checks the open-file
    // limit, which matters on current systems too.
    fill(QStringLiteral("&File"), {ID_DOWNLOAD_LIST, ID_SYSTEM_CHECK, ID_UPDATE_COUNTRY_DATA, ID_LOAD_LIST, 0, ID_EXPORT_ALL,
                                   ID_EXPORT_SELECTED, 0, ID_HIDE_TO_TRAY, ID_APP_EXIT});
    // fill starts the List menu with its first item only. The premium submenu, a separator and the
    // two toggles are appended after it, in that order.
    QMenu* list = fill(QStringLiteral("&List"), {ID_DOWNLOAD_NORMAL});
    QMenu* premium = list->addMenu(QStringLiteral("Download premium list"));
    premium->addAction(menuActions_.value(ID_DOWNLOAD_PREMIUM));
    premium->addAction(menuActions_.value(ID_DOWNLOAD_HTTPS));
    // The submenu is connected as well, so opening it refreshes the command states again.
    connect(premium, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    list->addSeparator();
    list->addAction(menuActions_.value(ID_AUTO_FRESH));
    list->addAction(menuActions_.value(ID_EMPTY_BEFORE_DOWNLOAD));
    fill(QStringLiteral("&Edit"), {ID_SELECT_ALL, ID_REVERSE_SELECTION, 0, ID_COPY, ID_PASTE, 0, ID_ADD, ID_DELETE,
                                   ID_DELETE_DUPLICATES, ID_DELETE_TIMEOUTS, ID_DELETE_DANGEROUS, 0, ID_FILTER});
    fill(QStringLiteral("&Test"), {ID_TEST_ALL, ID_TEST_SELECTED, ID_TEST_STOP, ID_RETRY_TIMEOUTS, 0, ID_SETTINGS});
    fill(QStringLiteral("&Switch"), {ID_SET_ACTIVE, ID_ENABLE_AUTO_SWITCH, ID_SELECT_ALL_AUTO_SWITCH, 0,
                                     ID_DIRECT_CONNECTION, ID_AUTO_SWITCHING, ID_SHOW_MY_IP, 0, ID_SWITCH_SETTINGS,
                                     ID_FIREFOX_SUPPORT});
    fill(QStringLiteral("&Help"), {ID_HELP, ID_APP_ABOUT});
}

// The toolbar is a child of the client widget rather than of the main window's toolbar area. It is
// fixed in place, shows icons only and has no border or background of its own.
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
    // An id of 0 adds a separator. Every other button gets an action from commands_->Make with the
    // tip as its text. It then gets the icon, the same tip as its tooltip and an object name built
    // from its id, "toolbar-" followed by the number.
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

// The context menu is built once and parented to the window. Its labels differ from the menu
// bar's, but each item carries the same command id, so OnCommand treats it the same way.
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

// States are refreshed before the popup so the menu shows current marks. popup() returns at once,
// without waiting for a choice.
void CMainFrame::ShowContextMenu(const QPoint& globalPos) {
    UpdateCommandStates();
    contextMenu_->popup(globalPos);
}

// Rebuilds the switch-list part of the tray menu on every call. The entries added last time are
// removed and deleted first, so repeated calls never stack up copies. Without a switcher, only
// that removal happens.
void CMainFrame::ExtendTrayMenu(QMenu* menu) {
    for (QAction* a : trayEntries_) {
        menu->removeAction(a);
        delete a;
    }
    trayEntries_.clear();
    if (!switcher_) return;
    // The key the desktop bound may differ from Shift+F9; the window's own
    // shortcut is no key for the tray.
    const bool globalKey = hotKey_ && hotKey_->Route() != HotKeyRoute::kWindowOnly && !hotKey_->Trigger().isEmpty();
    commands_->SetLabel(ID_NEXT_PROXY, globalKey ? QStringLiteral("Next proxy (%1)").arg(hotKey_->Trigger())
                                                 : QStringLiteral("Next proxy"));
    const std::vector<TraySwitchEntry> entries = switcher_->TrayEntries();
    // With no entries the menu gets no separator either, because the separator is added only after
    // this check.
    if (entries.empty()) return;
    // The entries go between a separator of their own and "Next proxy".
    QAction* before = menu->actions().value(3);
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(before, separator);
    trayEntries_.append(separator);
    for (const TraySwitchEntry& entry : entries) {
        auto* a = new QAction(QString::fromStdString(entry.label), menu);
        // Each entry keeps its command id as data. When triggered, it runs OnCommand with that id,
        // which routes it by that number.
        a->setData(entry.id);
        a->setCheckable(true);
        a->setChecked(entry.checked);
        connect(a, &QAction::triggered, this, [this, id = entry.id] { OnCommand(id); });
        menu->insertAction(before, a);
        trayEntries_.append(a);
    }
}

// Commands go three ways. Ids in the switch range go to the switcher, and so do the switching
// commands; both return right after refreshing the states. Everything else goes through the switch
// below, which also ends with UpdateCommandStates, so the menus always follow what the command
// changed.
void CMainFrame::OnCommand(int id) {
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
    case ID_COPY: CopyCommand(); break;
    case ID_EXPORT_ALL: ExportCommand(false); break;
    case ID_EXPORT_SELECTED: ExportCommand(true); break;
    case ID_ADD: AddCommand(); break;
    case ID_DELETE: {
        // The view's row selection becomes one flag per row, and selected rows beyond the view's
        // size are dropped. Example: a view of 5 rows with rows 1 and 7 selected gives {false,
        // true, false, false, false}. The selection is cleared before the model deletes.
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
    case ID_DOWNLOAD_LIST:
    case ID_DOWNLOAD_NORMAL:
    case ID_DOWNLOAD_PREMIUM:
    case ID_DOWNLOAD_GOOGLE:
    case ID_DOWNLOAD_HTTPS: DownloadCommand(id); break;
    case ID_AUTO_FRESH: ToggleAutoFresh(); break;
    case ID_EMPTY_BEFORE_DOWNLOAD: ToggleEmptyBeforeDownload(); break;
    case ID_FILTER_BAR: FilterBarCommand(); break;
    case ID_FILTER: OpenFilterDialog(); break;
    case ID_SYSTEM_CHECK: SystemCheckCommand(); break;
    case ID_UPDATE_COUNTRY_DATA: UpdateCountryDataCommand(); break;
    case ID_SETTINGS: SettingsCommand(); break;
    case ID_SWITCH_SETTINGS: OpenSettingsSheet(kSheetSwitchPage); break;
    case ID_HIDE_TO_TRAY: HideToTray(); break;
    case ID_SHOW_MAIN_WINDOW: ShowMainWindowCommand(); break;
    // The tray's "Next proxy" item does the same as the hot key.
    case ID_NEXT_PROXY: switcher_->OnHotKey(); break;
    case ID_SHOW_MY_IP:
        // An empty echo URL makes the command do nothing.
        if (!settings_.IpEchoUrl.empty()) OpenUrl(QUrl(QString::fromStdString(settings_.IpEchoUrl)));
        break;
    case ID_HELP: OpenHelp(QString()); break;
    case ID_APP_ABOUT: ShowPrompt(QStringLiteral("Vantor 1.29\nA Kelmar product.\n\n") + CountryDataAbout(), false); break;
    // close() goes through closeEvent, so Exit runs the same close sequence as closing the window.
    case ID_APP_EXIT: close(); break;
    // Unknown ids do nothing beyond the state refresh that follows.
    default: break;
    }
    UpdateCommandStates();
}

// Records in busySeen_ the busy state the commands were last set for. The idle-only commands are
// enabled exactly when busy is 0. Stop is enabled only while testing or auto-refreshing, and Paste
// only when idle and the clipboard holds text. Update country data depends only on whether an
// update is running, not on busy.
void CMainFrame::UpdateCommandStates() {
    const int busy = busy_.load();
    busySeen_ = busy;
    const bool idle = busy == 0;
    for (int id : kIdleOnlyCommands) commands_->SetEnabled(id, idle);
    commands_->SetEnabled(ID_UPDATE_COUNTRY_DATA, !countryUpdater_->Running());
    commands_->SetEnabled(ID_TEST_STOP, busy == kBusyTesting || busy == kBusyAutoRefresh);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    commands_->SetEnabled(ID_PASTE, idle && clip && clip->hasText());
    commands_->SetChecked(ID_AUTO_FRESH, autoFresh_.load());
    commands_->SetChecked(ID_EMPTY_BEFORE_DOWNLOAD, settings_.AutoEmpty != 0);
    // Until a switcher exists, the switching commands keep their earlier state. After that, each
    // handled command takes only the parts the switcher supplies: label, enabled and checked are
    // each optional.
    if (!switcher_) return;
    for (int id : kSwitchingCommands) {
        SwitchCommandState state = switcher_->CommandState(id);
        if (!state.handled) continue;
        if (state.label) commands_->SetLabel(id, QString::fromStdString(*state.label));
        if (state.enabled) commands_->SetEnabled(id, *state.enabled);
        if (state.checked) commands_->SetChecked(id, *state.checked);
    }
}

void CMainFrame::LoadListCommand() {
    // The list stays as it is while a test or a download works on it.
    if (busy_.load() != 0) return;
    // The dialog starts in the remembered folder, or in the documents folder when none is stored.
    const QString start = QString::fromLocal8Bit(settings_.OpenFolder.empty() ? DocumentsFolder() : settings_.OpenFolder);
    const QString path = options_.chooseListFile
                             ? options_.chooseListFile(start)
                             : QFileDialog::getOpenFileName(this, QString(), start,
                                                            QStringLiteral("Proxy File (*.txt);;All Files (*)"));
    // Only a chosen path updates the remembered folder and writes the settings file. A cancelled
    // dialog still calls LoadListFrom, with an empty path.
    if (!path.isEmpty()) {
        settings_.OpenFolder = QFileInfo(path).absolutePath().toLocal8Bit().toStdString();
        SaveSettingsFile();
    }
    LoadListFrom(path);
}

// The path is converted to the local 8-bit encoding, the same one used for the OpenFolder setting.
void CMainFrame::LoadListFrom(const QString& path) { model_->LoadList(path.toLocal8Bit().toStdString()); }

// Uses the injected chooser when one is set; otherwise it shows the dialog.
std::optional<ProxyKind> CMainFrame::ChooseBareKind(int bareCount, ProxyKind remembered) {
    std::optional<ProxyKind> chosen;
    if (options_.chooseImportKind) {
        chosen = options_.chooseImportKind(bareCount, remembered);
    } else {
        // The dialog is parented to the window only while the window is visible. When it is hidden
        // to the tray, the dialog stands alone.
        CImportKindDlg dialog(bareCount, remembered, isVisible() ? this : nullptr);
        // A choice is dropped if the window was destroyed while the dialog ran.
        if (dialog.exec() == QDialog::Accepted && !destroyed_) chosen = dialog.Chosen();
    }
    // A chosen kind that differs from the stored ImportKind becomes the remembered one and is
    // saved. A cancel (nullopt) or the same kind writes nothing.
    if (chosen && settings_.ImportKind != ProxyKindName(*chosen)) {
        settings_.ImportKind = std::string(ProxyKindName(*chosen));
        SaveSettingsFile();
    }
    return chosen;
}

void CMainFrame::PasteCommand() {
    const QString text = QApplication::clipboard()->text();
    // The clipboard text is converted to Latin-1 before the model parses it, so characters outside
    // Latin-1 do not come through as they were.
    model_->Paste(text.toLatin1().toStdString());
}

// MayAddProxy decides first. The dialog then gets a callback that adds each entered address,
// scrolls to the bottom when the model accepted it, and returns the result to the dialog.
void CMainFrame::AddCommand() {
    if (!model_->MayAddProxy()) return;
    CAddProxyDlg dialog(
        [this](const QString& ip, const QString& port) {
            const bool added = model_->AddProxy(ip.toLatin1().toStdString(), port.toLatin1().toStdString());
            if (added) listView_->scrollToBottom();
            return added;
        },
        this);
    dialog.exec();
}
