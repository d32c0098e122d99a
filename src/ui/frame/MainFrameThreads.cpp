// What other threads and the core subsystems reach the window through: the
// log, message boxes, and the hosts of the test run, proxy switching and
// the list operations.  Calls from other threads are handed to the window
// thread.
#include "ui/frame/MainFrame.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "common/CommandIds.h"
#include "model/ListModel.h"
#include "platform/Paths.h"
#include "probes/TestRun.h"
#include "switching/ProxySwitcher.h"
#include "ui/filter/FilterBar.h"
#include "ui/frame/BusyAnimation.h"
#include "ui/frame/FrameClient.h"
#include "ui/frame/LogPane.h"
#include "ui/frame/TerminationWatch.h"
#include "ui/list/QuickList.h"
#include "ui/tray/SystemTray.h"

namespace {
QString FromText(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

// --- log and message boxes -----------------------------------------------------------

bool CMainFrame::OnWindowThreadNow() const { return QThread::currentThread() == thread(); }

void CMainFrame::OnWindowThread(std::function<void()> task) {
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
    if (options_.prompt) return options_.prompt(text, question);
    // A box must never keep a session's end waiting: once a stop is asked
    // for, boxes close as answered "No" and new ones are not shown.
    CTerminationWatch* termination = options_.termination;
    if (termination && termination->WasRequested()) return false;
    // A box asked for while a dialog is open belongs to that dialog.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner && isVisible()) owner = this;
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information, QStringLiteral("Vantor"), text,
                    question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, owner);
    if (termination)
        connect(termination, &CTerminationWatch::Requested, &box, [&box] { box.done(QMessageBox::No); });
    return box.exec() == QMessageBox::Yes;
}

bool CMainFrame::WaitForWindowThread(std::function<void()> task) {
    if (OnWindowThreadNow()) {
        if (!shuttingDown_) task();
        return !shuttingDown_;
    }
    // A plain blocking queued call could never return once the window
    // thread itself waits for the calling thread on shutdown, so the wait
    // also ends there.
    struct Pending {
        bool done = false;
        bool ran = false;
    };
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        this,
        [this, pending, task = std::move(task)] {
            const bool run = !shuttingDown_;
            if (run) task();
            std::lock_guard lock(promptLock_);
            pending->ran = run;
            pending->done = true;
            promptDone_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(promptLock_);
    promptDone_.wait(lock, [&] { return pending->done || shuttingDown_.load(); });
    return pending->done && pending->ran;
}

bool CMainFrame::WaitForWindowThreadUntil(std::function<bool()> step) {
    auto done = std::make_shared<bool>(false);
    while (!*done)
        if (!WaitForWindowThread([step, done] { *done = step(); })) return false;
    return true;
}

bool CMainFrame::PromptFromWorker(const QString& text, bool question) {
    // The asking thread waits for the window thread's answer.
    auto answer = std::make_shared<bool>(false);
    const bool asked = WaitForWindowThread([this, answer, text, question] { *answer = ShowPrompt(text, question); });
    return asked && *answer;
}

// --- ITestRunHost -------------------------------------------------------------------

void CMainFrame::StartProgressTimer() {
    OnWindowThread([this] {
        timer1_.start();
        UpdateCommandStates();
    });
}

void CMainFrame::StopProgressTimer() {
    OnWindowThread([this] {
        timer1_.stop();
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
        TakeLastTestTime();
        model_->SaveListFile();
    });
}

void CMainFrame::TakeLastTestTime() {
    if (!testRun_) return;
    const std::string runTime = testRun_->LastTested();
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
    const bool usable = db.Open() == 0;
    db.Close();
    return usable;
}

void CMainFrame::SaveNewJudge(const std::string& judgeUrl) {
    OnWindowThread([this, judgeUrl] {
        settings_.ProxyJudge = judgeUrl;
        SaveSettingsFile();
    });
}

void CMainFrame::UseSpeedTestOnly() {
    OnWindowThread([this] {
        settings_.TestAnon = 0;
        settings_.TestDelay = 1;
    });
}

void CMainFrame::ShowTrayBalloon(std::string_view text) {
    const QString copy = FromText(text);
    OnWindowThread([this, copy] { tray_->ShowBalloon(copy); });
}


DesktopProxySetting CMainFrame::SystemProxy() {
    // Worker threads ask; the switcher and its backend outlive every one of
    // them (the destroy sequence ends them first).
    if (!switcher_) return {};
    return switcher_->Desktop().Read().value_or(DesktopProxySetting{});
}

// --- ISwitchHost ----------------------------------------------------------------------

std::vector<int> CMainFrame::SelectedRows() {
    std::vector<int> rows;
    for (const QModelIndex& index : listView_->selectionModel()->selectedRows()) rows.push_back(index.row());
    return rows;
}

void CMainFrame::StartTrayNotice() {
    OnWindowThread([this] { timer5_.start(); });
}

void CMainFrame::SortByStatusAndScrollTop() {
    model_->SortByColumn(0, true);
    listView_->scrollToTop();
}

void CMainFrame::PostToWindowThread(std::function<void()> task) {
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

void CMainFrame::ListJoined(const std::vector<CProxyRecord*>& earlier, int working, int anonymous) {
    // Called on the window thread only: earlier is the join's and goes with it.
    switcher_->ListJoined(earlier, working, anonymous);
    ScheduleStatusRefresh();
}

void CMainFrame::SetFilterText(std::string_view text) {
    const QString copy = FromText(text);
    OnWindowThread([this, copy] { filterBar_->SetText(copy); });
}

void CMainFrame::PostTestAll() {
    QMetaObject::invokeMethod(
        this, [this] { if (!destroyed_) OnCommand(ID_TEST_ALL); }, Qt::QueuedConnection);
}

void CMainFrame::SetActiveProxy(CProxyRecord*) {
    // The switcher takes the active proxy from the loaded records itself
    // (RestoreFromList), right after the list file is loaded.
}
