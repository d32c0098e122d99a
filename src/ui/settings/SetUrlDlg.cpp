/*
 * Builds the custom URL dialog and runs its check. Check disables the controls and validates the
 * URL, then fetches the page on worker_ while sweep_ moves the bar. PageFetched is queued back to
 * the window thread; it re-enables the controls, judges the page and records verified_. While
 * checking_ is set, OK, Cancel and a second check do nothing. The destructor sets cancelFetch_ and
 * joins the worker before the members go.
 */
#include "ui/settings/SetUrlDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "download/WebFetch.h"
#include "probes/CustomUrl.h"
#include "probes/SpeedTarget.h"
#include "ui/settings/DialogText.h"

CSetUrlDlg::CSetUrlDlg(CSettings& settings, IUserInterface& ui, std::function<void()> saveSettings, QWidget* parent)
    : QDialog(parent), settings_(settings), ui_(ui), saveSettings_(std::move(saveSettings)) {
    setWindowTitle(QStringLiteral("Custom URL"));
    url_ = new QLineEdit(ToEdit(settings_.TestAgainstUrl), this);
    keyword_ = new QLineEdit(ToEdit(settings_.TestAgainstKeyword), this);
    check_ = new QPushButton(QStringLiteral("Check"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    ok_->setDefault(true);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    // The row keeps its height whether the bar shows or not.
    QSizePolicy keep = progress_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keep);
    progress_->hide();
    // The URL edit is at least 40 widths of 'x' at its own font.
    url_->setMinimumWidth(url_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("URL"), this), 0, 0);
    grid->addWidget(url_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Keyword"), this), 1, 0);
    grid->addWidget(keyword_, 1, 1, 1, 2);
    grid->addWidget(check_, 1, 3);
    grid->addWidget(progress_, 2, 0, 1, 2);
    grid->addWidget(ok_, 2, 2);
    grid->addWidget(cancel_, 2, 3);
    // Only column 1 stretches, so the edits take the spare width while the buttons keep their
    // size.
    grid->setColumnStretch(1, 1);

    // An endless sweep: one step every 50 ms, back to 0 at the end.
    sweep_.setInterval(50);
    connect(&sweep_, &QTimer::timeout, this, [this] {
        // At 100 the next tick shows 0, so one pass from 0 to 100 is 101 ticks, about 5 seconds.
        progress_->setValue(progress_->value() >= 100 ? 0 : progress_->value() + 1);
    });
    connect(check_, &QPushButton::clicked, this, &CSetUrlDlg::Check);
    connect(ok_, &QPushButton::clicked, this, &CSetUrlDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CSetUrlDlg::reject);
}

CSetUrlDlg::~CSetUrlDlg() {
    // Raises the flag the worker's connection was given, then waits for the thread, so no worker
    // is still running once the members are destroyed.
    cancelFetch_ = true;
    JoinWorker();
}

void CSetUrlDlg::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void CSetUrlDlg::SetControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{check_, cancel_, ok_, keyword_, url_}) w->setEnabled(enabled);
}

void CSetUrlDlg::Check() {
    // Ignored while a fetch is out.
    if (checking_) return;
    SetControlsEnabled(false);
    // A new check voids any earlier verdict, so OK never relies on a result for other text.
    verified_ = false;
    const std::string keyword = FromEdit(keyword_->text(), settings_.TestAgainstKeyword);
    // An unchanged edit yields the stored bytes. When CheckableTestUrl returns nothing, no fetch
    // starts and the controls come back at once.
    const std::optional<std::string> url = CheckableTestUrl(FromEdit(url_->text(), settings_.TestAgainstUrl), ui_);
    if (!url) {
        progress_->hide();
        SetControlsEnabled(true);
        return;
    }
    checking_ = true;
    progress_->setValue(0);
    progress_->show();
    sweep_.start();
    // A joinable std::thread must be joined before it is assigned to, or the program terminates.
    JoinWorker();  // the previous check has posted its page already
    // The page and keyword are copied into the worker; it shares only cancelFetch_ with the
    // dialog.
    worker_ = std::thread([this, page = *url, keyword] {
        WebConnection direct;
        direct.cancel = &cancelFetch_;
        std::string text = FetchUrlText(page, true, kCustomCheckSeconds, direct);
        // Queued to the dialog: dropped unread if the dialog goes first.
        QMetaObject::invokeMethod(
            this, [this, text = std::move(text), keyword] { PageFetched(text, keyword); }, Qt::QueuedConnection);
    });
}

void CSetUrlDlg::PageFetched(const std::string& page, const std::string& keyword) {
    // Runs on the window thread, where widgets may be touched.
    checking_ = false;
    sweep_.stop();
    progress_->hide();
    SetControlsEnabled(true);
    const CustomPageVerdict verdict = EvaluateTestPage(page, keyword, ui_);
    // The verdict may hand back a keyword, which replaces the edit's text.
    if (verdict.keyword) keyword_->setText(ToEdit(*verdict.keyword));
    verified_ = verdict.verified;
    // Emitted last, so a listener sees the final verified_ and keyword edit.
    emit CheckFinished();
}

void CSetUrlDlg::accept() {
    // OK during a fetch does nothing and the dialog stays.
    if (checking_) return;
    const std::string url = FromEdit(url_->text(), settings_.TestAgainstUrl);
    const std::string keyword = FromEdit(keyword_->text(), settings_.TestAgainstKeyword);
    // Of the three outcomes, only kSaveClose closes the dialog; saveSettings_ is called only when
    // one was given.
    switch (AcceptCustomUrl(url, keyword, verified_, settings_, ui_)) {
    case CustomUrlOk::kStay: break;
    // The dialog stays open; the user must press OK again after the check ends.
    case CustomUrlOk::kCheckNow: Check(); break;
    case CustomUrlOk::kSaveClose:
        if (saveSettings_) saveSettings_();
        QDialog::accept();
        break;
    }
}

void CSetUrlDlg::reject() {
    // While checking, Cancel, Escape and the close box leave the dialog open.
    if (!checking_) QDialog::reject();
}
