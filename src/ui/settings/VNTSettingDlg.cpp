/*
 * Builds the three-page settings sheet and drives its buttons. The constructor puts the Test,
 * Switch and Misc pages in tabs over one shared settings record, lays out Default, OK and Cancel,
 * and notes in shown_ each tab the user opens. Default resets only the current page. OK asks each
 * opened page, in tab order, to Check itself and stops at the first refusal.
 */
#include "ui/settings/VNTSettingDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/settings/SettingMiscDlg.h"
#include "ui/settings/SettingSwitcherDlg.h"
#include "ui/settings/SettingTesterDlg.h"

CVNTSettingDlg::CVNTSettingDlg(CSettings& settings, IUserInterface& ui, std::function<void()> saveSettings,
                               Page startPage, QWidget* parent)
    : QDialog(parent), saveSettings_(std::move(saveSettings)) {
    setWindowTitle(QStringLiteral("VNT Settings"));
    tabs_ = new QTabWidget(this);
    tester_ = new CSettingTesterDlg(settings, ui, tabs_);
    switcher_ = new CSettingSwitcherDlg(settings, ui, tabs_);
    misc_ = new CSettingMiscDlg(settings, ui, tabs_);
    tabs_->addTab(tester_, QStringLiteral("Test"));
    tabs_->addTab(switcher_, QStringLiteral("Switch"));
    tabs_->addTab(misc_, QStringLiteral("Misc"));

    default_ = new QPushButton(QStringLiteral("Default"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    ok_->setDefault(true);
    default_->setAutoDefault(false);
    // "Default" is as wide as OK; its left edge is the tab control's.
    const int width = qMax(ok_->sizeHint().width(), default_->sizeHint().width());
    default_->setMinimumWidth(width);
    ok_->setMinimumWidth(width);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(default_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(tabs_);
    column->addLayout(buttons);

    // Each tab the user switches to is marked seen, so OK will check it. The range test keeps an
    // index of -1 (no current tab) out of shown_.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < kPageCount) shown_[index] = true;
    });
    // The first addTab already made index 0 current, before this connect. Starting on the Test
    // page therefore emits no currentChanged, so the start page is marked by hand below.
    tabs_->setCurrentIndex(startPage);
    shown_[startPage] = true;
    connect(ok_, &QPushButton::clicked, this, &CVNTSettingDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CVNTSettingDlg::reject);
    connect(default_, &QPushButton::clicked, this, &CVNTSettingDlg::ResetActivePage);
}

CSettingPageDlg* CVNTSettingDlg::PageAt(int index) const {
    return qobject_cast<CSettingPageDlg*>(tabs_->widget(index));
}

void CVNTSettingDlg::ResetActivePage() {
    if (CSettingPageDlg* page = PageAt(tabs_->currentIndex())) page->ResetToDefaults();
}

void CVNTSettingDlg::accept() {
    for (int index = 0; index < tabs_->count(); ++index) {
        if (!shown_[index]) continue;
        const PageVerdict verdict = PageAt(index)->Check();
        if (!verdict.accepted) {
            // A refusal leaves the dialog open on the refusing page, with focus on the control the
            // verdict names if the page maps it to one. Pages after it are not checked.
            tabs_->setCurrentIndex(index);
            if (QWidget* control = PageAt(index)->Control(verdict.control)) control->setFocus();
            return;
        }
        if (saveSettings_) saveSettings_();
    }
    // Reached only when every opened page accepted; pages never opened pass unchecked.
    QDialog::accept();
}
