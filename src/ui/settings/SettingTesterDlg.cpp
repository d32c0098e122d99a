/*
 * Builds the Tester page and moves values between its controls and a TesterPageFields record. The
 * page holds basic limits, advanced boxes, eight test item boxes, and the https, mail and import
 * targets. A click on any item box goes through a rule function that rewrites all eight boxes
 * together. The custom URL is edited in a CSetUrlDlg that works on a copy of the settings. Its
 * result waits in customUrl_ and reaches the settings only when the page's Check passes.
 */
#include "ui/settings/SettingTesterDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Paths.h"
#include "ui/settings/DialogText.h"
#include "ui/settings/SetUrlDlg.h"

namespace {

// A number edit just wide enough for a few digits at the current font.
QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Seven digit widths plus 16 pixels.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    return edit;
}

}  // namespace

CSettingTesterDlg::CSettingTesterDlg(CSettings& settings, IUserInterface& ui, QWidget* parent)
    : CSettingPageDlg(parent), settings_(settings), ui_(ui) {
    judge_ = new QLineEdit(this);
    maxThread_ = NumberEdit(this);
    timeout_ = NumberEdit(this);
    retries_ = NumberEdit(this);
    // Every box is parented to the page; the layouts below place them.
    auto box = [this](const char* text) { return new QCheckBox(QString::fromLatin1(text), this); };
    strict_ = box("strict mode (PC should not have a host name)");
    autoSort_ = box("auto sort the proxy list after test the whole list");
    simulate_ = box("simulate browser (send the header Proxy-Connection)");
    testAgainst_ = box("test speed against custom URL");
    configure_ = new QPushButton(QStringLiteral("configure..."), this);
    gateway_ = box("gateway");
    google_ = box("google");
    all_ = box("all");
    speed_ = box("speed");
    anonymity_ = box("anonymity");
    https_ = box("https");
    email_ = box("email");
    country_ = box("country");
    httpsUrl_ = new QLineEdit(this);
    // A whole address such as https://www.wikipedia.org/ fits.
    httpsUrl_->setMinimumWidth(httpsUrl_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 36);
    httpsKeyword_ = new QLineEdit(this);
    mailHost_ = new QLineEdit(this);
    importKind_ = new QComboBox(this);
    // The names the settings file keeps, as the model reads them.
    for (const char* kind : {"HTTP", "SOCKS4", "SOCKS5", "Detect"}) importKind_->addItem(QString::fromLatin1(kind));
    controls_ = {{kHttpsUrlEdit, httpsUrl_}, {kHttpsKeywordEdit, httpsKeyword_}, {kMailHostEdit, mailHost_},
                 {kJudgeEdit, judge_},         {kMaxThreadEdit, maxThread_},       {kTimeoutEdit, timeout_},
                 {kRetriesEdit, retries_},     {kStrictModeCheck, strict_},        {kAutoSortCheck, autoSort_},
                 {kSimulateBrowserCheck, simulate_}, {kTestAgainstCheck, testAgainst_}, {kConfigureButton, configure_},
                 {kGatewayCheck, gateway_},    {kGoogleCheck, google_},            {kAllCheck, all_},
                 {kSpeedCheck, speed_},        {kAnonymityCheck, anonymity_},      {kHttpsCheck, https_},
                 {kEmailCheck, email_},        {kCountryCheck, country_}};
    // Hidden, but still written by Show and read by Fields. Their stored values pass through to
    // the check unless a rule or a reset changes them.
    strict_->hide();
    gateway_->hide();
    google_->hide();

    auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
    auto* basic = new QGroupBox(QStringLiteral("Basic Options"), this);
    auto* basicGrid = new QGridLayout(basic);
    basicGrid->addWidget(label("Proxyjudge"), 0, 0);
    basicGrid->addWidget(judge_, 0, 1, 1, 3);
    basicGrid->addWidget(label("Max thread"), 1, 0);
    basicGrid->addWidget(maxThread_, 1, 1);
    basicGrid->addWidget(label("Timeouts"), 2, 0);
    basicGrid->addWidget(timeout_, 2, 1);
    basicGrid->addWidget(label("seconds"), 2, 2);
    auto* retryRow = new QHBoxLayout;
    retryRow->addWidget(label("Automatically retry the timeout proxies for"));
    retryRow->addWidget(retries_);
    retryRow->addWidget(label("times"));
    retryRow->addStretch();
    basicGrid->addLayout(retryRow, 3, 0, 1, 4);
    basicGrid->setColumnStretch(3, 1);

    auto* advanced = new QGroupBox(QStringLiteral("Advanced Options"), this);
    auto* advancedColumn = new QVBoxLayout(advanced);
    advancedColumn->addWidget(strict_);
    advancedColumn->addWidget(autoSort_);
    advancedColumn->addWidget(simulate_);
    auto* customRow = new QHBoxLayout;
    customRow->addWidget(testAgainst_);
    customRow->addWidget(configure_);
    customRow->addStretch();
    advancedColumn->addLayout(customRow);

    auto* items = new QGroupBox(QStringLiteral("Test Items"), this);
    auto* itemGrid = new QGridLayout(items);
    // Laid out row by row in a 2 by 4 grid. For example, i = 5 (country) goes to row 1, column 1,
    // and the hidden gateway and google take row 1, columns 2 and 3.
    QCheckBox* const order[] = {all_, speed_, anonymity_, https_, email_, country_, gateway_, google_};
    for (int i = 0; i < 8; ++i) itemGrid->addWidget(order[i], i / 4, i % 4);

    auto* targets = new QGroupBox(QStringLiteral("Https and Email Test"), this);
    auto* targetGrid = new QGridLayout(targets);
    targetGrid->addWidget(label("Https page"), 0, 0);
    targetGrid->addWidget(httpsUrl_, 0, 1);
    targetGrid->addWidget(label("keyword"), 0, 2);
    targetGrid->addWidget(httpsKeyword_, 0, 3);
    targetGrid->addWidget(label("Mail server"), 1, 0);
    targetGrid->addWidget(mailHost_, 1, 1);
    targetGrid->addWidget(label("A bare IP:port is"), 2, 0);
    targetGrid->addWidget(importKind_, 2, 1);
    targetGrid->setColumnStretch(1, 1);

    auto* column = new QVBoxLayout(this);
    column->addWidget(basic);
    column->addWidget(advanced);
    column->addWidget(items);
    column->addWidget(targets);
    column->addStretch();

    // Each item box applies a rule to all eight boxes at once. The all box, the plain items,
    // anonymity and gateway each pass their own rule.
    connect(all_, &QCheckBox::clicked, this, [this] { ItemBoxClicked(&AllClicked); });
    for (QCheckBox* b : {speed_, https_, google_, country_, email_})
        connect(b, &QCheckBox::clicked, this, [this] { ItemBoxClicked(&ItemClicked); });
    connect(anonymity_, &QCheckBox::clicked, this, [this] { ItemBoxClicked(&AnonymityClicked); });
    connect(gateway_, &QCheckBox::clicked, this, [this] { ItemBoxClicked(&GatewayClicked); });
    // strictWarned_ stays with the page between clicks and is passed by the page on each click.
    connect(strict_, &QCheckBox::clicked, this, [this](bool on) { StrictModeClicked(on, strictWarned_, ui_); });
    // The configure button follows the box at once; Show sets it the same way from stored values.
    connect(testAgainst_, &QCheckBox::clicked, configure_, &QWidget::setEnabled);
    connect(configure_, &QPushButton::clicked, this, &CSettingTesterDlg::OpenCustomUrl);

    Show(TesterFieldsFrom(settings_));
}

TesterPageFields CSettingTesterDlg::Fields() const {
    TesterPageFields f;
    // Only the judge keeps untouched stored bytes; the other edits are read as UTF-8 text.
    f.judge = FromEdit(judge_->text(), settings_.ProxyJudge);
    f.maxThread = maxThread_->text().toStdString();
    f.timeout = timeout_->text().toStdString();
    f.retries = retries_->text().toStdString();
    f.strictMode = strict_->isChecked();
    f.autoSort = autoSort_->isChecked();
    f.simulateBrowser = simulate_->isChecked();
    f.testAgainst = testAgainst_->isChecked();
    f.items = {all_->isChecked(),   speed_->isChecked(),   anonymity_->isChecked(), https_->isChecked(),
               email_->isChecked(), country_->isChecked(), gateway_->isChecked(),   google_->isChecked()};
    f.httpsUrl = httpsUrl_->text().toStdString();
    f.httpsKeyword = httpsKeyword_->text().toStdString();
    f.mailHost = mailHost_->text().toStdString();
    // Always one of the four names added in the constructor.
    f.importKind = importKind_->currentText().toStdString();
    return f;
}

void CSettingTesterDlg::Show(const TesterPageFields& f) {
    judge_->setText(ToEdit(f.judge));
    maxThread_->setText(QString::fromStdString(f.maxThread));
    timeout_->setText(QString::fromStdString(f.timeout));
    retries_->setText(QString::fromStdString(f.retries));
    strict_->setChecked(f.strictMode);
    autoSort_->setChecked(f.autoSort);
    simulate_->setChecked(f.simulateBrowser);
    testAgainst_->setChecked(f.testAgainst);
    configure_->setEnabled(f.testAgainst);
    ShowItems(f.items);
    httpsUrl_->setText(QString::fromStdString(f.httpsUrl));
    // Scrolls a long address back so its start shows rather than its end.
    httpsUrl_->setCursorPosition(0);
    httpsKeyword_->setText(QString::fromStdString(f.httpsKeyword));
    mailHost_->setText(QString::fromStdString(f.mailHost));
    // A name the list does not hold shows as the first, HTTP, as the import reads it.
    importKind_->setCurrentIndex(std::max(0, importKind_->findText(QString::fromStdString(f.importKind), Qt::MatchFixedString)));
}

void CSettingTesterDlg::ShowItems(const TestItemBoxes& items) {
    all_->setChecked(items.all);
    speed_->setChecked(items.speed);
    anonymity_->setChecked(items.anonymity);
    https_->setChecked(items.https);
    email_->setChecked(items.email);
    country_->setChecked(items.country);
    gateway_->setChecked(items.gateway);
    google_->setChecked(items.google);
}

void CSettingTesterDlg::ItemBoxClicked(void (*rule)(TestItemBoxes&)) {
    // Qt has already toggled the clicked box when clicked fires, so the rule sees the new state
    // before all eight are written back.
    TestItemBoxes items = Fields().items;
    rule(items);
    ShowItems(items);
}

PageVerdict CSettingTesterDlg::Check() {
    TesterPageFields f = Fields();
    // Show(f) then puts the record into the controls as the check left it, whether the page passed
    // or not.
    const PageVerdict verdict = CheckTesterPage(f, settings_, ui_);
    Show(f);
    // A URL and keyword chosen in the Custom URL dialog are stored only with a passing check. If
    // the check fails, or never runs, the stored pair stays as it was.
    if (verdict.accepted && customUrl_) {
        settings_.TestAgainstUrl = customUrl_->first;
        settings_.TestAgainstKeyword = customUrl_->second;
    }
    return verdict;
}

void CSettingTesterDlg::ResetToDefaults() {
    TesterPageFields f = Fields();
    // The record is reset in place, given OsVersionCode(). The settings stay untouched until
    // Check.
    ResetTesterFields(f, OsVersionCode());
    Show(f);
}

void CSettingTesterDlg::OpenCustomUrl() {
    // The dialog's OK stores into the record it was given, so it changes only this copy and never
    // settings_.
    CSettings draft = settings_;
    // A pair chosen earlier but not yet stored is what the dialog reopens with.
    if (customUrl_) {
        draft.TestAgainstUrl = customUrl_->first;
        draft.TestAgainstKeyword = customUrl_->second;
    }
    // No save function is passed, so the dialog's OK saves nothing itself.
    CSetUrlDlg dialog(draft, ui_, {}, this);
    // Cancel keeps any pair chosen before; OK replaces it with what the dialog stored into draft.
    if (dialog.exec() == QDialog::Accepted) customUrl_.emplace(draft.TestAgainstUrl, draft.TestAgainstKeyword);
}
