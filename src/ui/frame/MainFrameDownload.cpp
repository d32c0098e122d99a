// The list download's side of the window: its commands, the automatic
// refresh with timer 4, and what the download thread asks of the window
// (list changes, settings, the finish dialog), each done on the window thread.
#include "ui/frame/MainFrame.h"

#include "common/CommandIds.h"
#include "download/ListDownload.h"
#include "download/ListReply.h"
#include "download/VendorSite.h"
#include "model/ListJoin.h"
#include "model/ListModel.h"
#include "platform/Paths.h"
#include "probes/TestRun.h"
#include "switching/ProxySwitcher.h"
#include "ui/download/FinishDownloadDlg.h"
#include "ui/list/QuickList.h"

// --- commands -------------------------------------------------------------------

void CMainFrame::DownloadCommand(int id) {
    switch (id) {
    case ID_DOWNLOAD_LIST: break;
    case ID_DOWNLOAD_NORMAL: listType_ = kListNormal; break;
    case ID_DOWNLOAD_PREMIUM: listType_ = kListPremium; break;
    case ID_DOWNLOAD_GOOGLE: listType_ = kListGoogle; break;
    case ID_DOWNLOAD_HTTPS: listType_ = kListHttps; break;
    default: return;
    }
    // The commands are disabled while anything works on the list.
    if (busy_.load() != kBusyIdle) return;
    if (id != ID_DOWNLOAD_LIST) {
        settings_.DownloadType = listType_;
        SaveSettingsFile();
    }
    StartDownload();
}

void CMainFrame::StartDownload() {
    if (download_->Running()) return;
    if (settings_.ClientId.empty()) {
        settings_.ClientId = NewClientId();
        SaveSettingsFile();
    }
    busy_ = kBusyStopping;  // 2: downloading
    DownloadJob job;
    job.listType = listType_;
    job.settings = settings_;
    job.connection = WebConnectionFrom(settings_, [this] { return SystemProxy(); });
    job.dataFolder = DataFolder();
    job.pause = options_.downloadPause;
    download_->Start(std::move(job));
    UpdateCommandStates();
}

void CMainFrame::RefreshStart() {
    if (listType_ == kListNormal) listType_ = kListPremium;
    settings_.DownloadType = listType_;
    SaveSettingsFile();
    StartDownload();
}

void CMainFrame::OnTimer4() {
    // A tick never starts a second download beside a running one, nor
    // replaces the list under a test run.
    const int busy = busy_.load();
    if (download_->Running() || busy == kBusyTesting || busy == kBusyStopping) return;
    RefreshStart();
}

void CMainFrame::ToggleAutoFresh() {
    if (autoFresh_) {
        TurnAutoFreshOff();
    } else {
        if (!ShowPrompt(QStringLiteral("It will delete all the old proxies and download premium proxies every 5 "
                                       "minutes then select all of them for auto switching.\r\n\r\nDo you want to "
                                       "enable this option?"),
                        true)) {
            timer2_.start();
            return;
        }
        if (!switcher_->AskForInterval()) return;
        busy_ = kBusyAutoRefresh;
        autoFresh_ = true;
        // Agreeing above answered the emptying question as well.
        settings_.AutoEmpty = 1;
        settings_.AskAutoEmpty = 0;
        RefreshStart();
        timer4_.start();
        AppendLog(QStringLiteral("[Auto] Update list every 5 minutes for auto switching.\r\n"));
    }
    timer2_.start();
}

void CMainFrame::TurnAutoFreshOff() {
    if (!autoFresh_) return;
    autoFresh_ = false;
    switcher_->StopAutoSwitching();
    timer4_.stop();
    // A download still under way keeps the list busy until it ends.
    busy_ = download_->Running() ? kBusyStopping : kBusyIdle;
    AppendLog(QStringLiteral("[Auto] Stop auto updating the list and switching.\r\n"));
    UpdateCommandStates();
}

void CMainFrame::ToggleEmptyBeforeDownload() {
    if (settings_.AutoEmpty) {
        if (autoFresh_) {
            if (!ShowPrompt(QStringLiteral("\"Auto fresh list for switching\" needs this option. Would you disable it "
                                           "anyway?"),
                            true))
                return;
            TurnAutoFreshOff();
        }
        settings_.AutoEmpty = 0;
        AppendLog(QStringLiteral("Disable empty the list before downloading new list.\r\n"));
    } else if (ShowPrompt(QStringLiteral("It will delete all the old proxies before downloading new list.\r\nDo you "
                                         "want to enable this option?"),
                          true)) {
        settings_.AutoEmpty = 1;
        AppendLog(QStringLiteral("Enable empty the list before downloading new list.\r\n"));
    }
    SaveSettingsFile();
}

void CMainFrame::StopAutoRefresh() {
    OnWindowThread([this] { TurnAutoFreshOff(); });
}

// --- IDownloadHost ----------------------------------------------------------------

void CMainFrame::SetBusyState(int state) { busy_ = state; }

void CMainFrame::StoreAutoEmpty(bool on) {
    WaitForWindowThread([this, on] {
        settings_.AutoEmpty = on ? 1 : 0;
        settings_.AskAutoEmpty = 0;
        SaveSettingsFile();
    });
}

void CMainFrame::EmptyList() {
    auto records = std::make_shared<CTakenRecords>();
    const bool emptied = WaitForWindowThread([this, records] {
        switcher_->OnListEmptied();
        listView_->clearSelection();
        *records = list_.TakeAll();
        listView_->ResetItemCount();
        model_->ShowAllRefresh();
    });
    // Freeing a million records takes a while: this thread does it, not the
    // window's.
    if (emptied) records->Free();
}

int CMainFrame::ImportFromWorker(std::string_view textOrPath, int source) {
    // Reading, parsing, the country lookup and the order of the joined list
    // are worked out on the download thread.  The window thread reads and
    // numbers the records it shares in slices, between which it goes on
    // drawing, and then swaps the joined list in, so that a list of a
    // million proxies never stops the window for long; the joined list is
    // shown, and then checked, in two steps for the same reason.
    ImportBatch batch;
    if (model_->ParseImport(textOrPath, source, batch) < 0) return -1;
    model_->LookUpCountries(batch);
    auto join = std::make_shared<CListJoin>(std::move(batch));
    if (!WaitForWindowThreadUntil([this, join] { return join->NoteList(list_, settings_.Items()); })) return -1;
    join->Arrange();
    if (!WaitForWindowThreadUntil([join] { return join->NumberEarlier(); })) return -1;
    auto count = std::make_shared<int>(-1);
    WaitForWindowThread([this, join, count] { *count = model_->FinishJoin(*join); });
    WaitForWindowThread([this, join] { model_->CheckJoin(*join); });
    return *count;
}

int CMainFrame::ImportListText(std::string text) { return ImportFromWorker(text, kImportText); }

int CMainFrame::ImportListFile(const std::string& path, int source) { return ImportFromWorker(path, source); }

void CMainFrame::HandToAutoSwitching() {
    PostToWindowThread([this] {
        switcher_->StopAutoSwitching();
        OnCommand(ID_SELECT_ALL_AUTO_SWITCH);
    });
}

void CMainFrame::SaveDownloadedList() {
    if (!shuttingDown_) model_->SaveListFile();
}

bool CMainFrame::ShowFinishDialog(const std::string& countText, const std::string& updateTimeText) {
    auto yes = std::make_shared<bool>(false);
    WaitForWindowThread([this, yes, countText, updateTimeText] {
        const FinishDialogText text = FinishDialogTexts(countText, updateTimeText, settings_.VendorSite);
        CFinishDownloadDlg dialog(text, isVisible() ? this : nullptr);
        *yes = dialog.exec() == QDialog::Accepted;
    });
    return *yes;
}

void CMainFrame::OpenHomePage() {
    const QUrl page = VendorPage("/");
    OnWindowThread([this, page] { OpenUrl(page); });
}
