/*
 * Lays out the Switch page in four groups and moves its values between the controls and a
 * SwitcherPageFields record. The constructor fills the controls from the settings once. Fields
 * reads them back as plain strings and booleans, and Show writes a record to them. Check and
 * ResetToDefaults both work on what Fields returns. The Basic Options group is built but hidden,
 * so its two boxes still carry their stored values through Fields into the check.
 */
#include "ui/settings/SettingSwitcherDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CSettingSwitcherDlg::CSettingSwitcherDlg(CSettings& settings, IUserInterface& ui, QWidget* parent)
    : CSettingPageDlg(parent), settings_(settings), ui_(ui) {
    interval_ = new QLineEdit(this);
    // Eight digit widths plus 16 pixels. Both watch edits copy this width, so the three numbers
    // line up.
    interval_->setMaximumWidth(interval_->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 16);
    changeIE_ = new QCheckBox(QStringLiteral("Change the proxy of Internet Explorer and Chrome"), this);
    changeFF_ = new QCheckBox(QStringLiteral("Change the proxy of Mozilla Firefox"), this);
    watchInterval_ = new QLineEdit(this);
    watchInterval_->setMaximumWidth(interval_->maximumWidth());
    watchFailures_ = new QLineEdit(this);
    watchFailures_->setMaximumWidth(interval_->maximumWidth());
    switchTransparent_ = new QCheckBox(
        QStringLiteral("Switch to Transparent proxies too (they show your address to every site)"), this);
    // These ids let the sheet reach each control through Control(), the hidden boxes included.
    controls_ = {{kIntervalEdit, interval_},
                 {kChangeIEProxyCheck, changeIE_},
                 {kChangeFFProxyCheck, changeFF_},
                 {kWatchIntervalEdit, watchInterval_},
                 {kWatchFailuresEdit, watchFailures_},
                 {kSwitchTransparentCheck, switchTransparent_}};

    auto* autoSwitch = new QGroupBox(QStringLiteral("Auto Switch"), this);
    // The layout is set on the group box itself, so this row is the group's whole content.
    auto* intervalRow = new QHBoxLayout(autoSwitch);
    intervalRow->addWidget(new QLabel(QStringLiteral("Automatic switching every"), autoSwitch));
    intervalRow->addWidget(interval_);
    intervalRow->addWidget(new QLabel(QStringLiteral("seconds"), autoSwitch));
    intervalRow->addStretch();

    auto* watch = new QGroupBox(QStringLiteral("Active Proxy Check"), this);
    auto* watchColumn = new QVBoxLayout(watch);
    // These rows have no parent yet; watchColumn takes them when they are added below.
    auto* watchRow = new QHBoxLayout();
    watchRow->addWidget(new QLabel(QStringLiteral("Check the active proxy every"), watch));
    watchRow->addWidget(watchInterval_);
    watchRow->addWidget(new QLabel(QStringLiteral("seconds (0: never)"), watch));
    watchRow->addStretch();
    auto* failuresRow = new QHBoxLayout();
    failuresRow->addWidget(new QLabel(QStringLiteral("Switch to the next working proxy after"), watch));
    failuresRow->addWidget(watchFailures_);
    failuresRow->addWidget(new QLabel(QStringLiteral("failed checks in a row"), watch));
    failuresRow->addStretch();
    watchColumn->addLayout(watchRow);
    watchColumn->addLayout(failuresRow);
    watchColumn->addWidget(switchTransparent_);

    auto* hotKey = new QGroupBox(QStringLiteral("Hot Key"), this);
    auto* hotKeyColumn = new QVBoxLayout(hotKey);
    hotKeyColumn->addWidget(new QLabel(QStringLiteral("You can use Shift+F9 to switch proxies"), hotKey));

    // The programs that follow the active proxy are chosen here in the
    // settings file only; the boxes keep their values through the page.
    auto* basic = new QGroupBox(QStringLiteral("Basic Options"), this);
    auto* basicColumn = new QVBoxLayout(basic);
    basicColumn->addWidget(changeIE_);
    basicColumn->addWidget(changeFF_);
    basic->hide();

    auto* column = new QVBoxLayout(this);
    column->addWidget(autoSwitch);
    column->addWidget(watch);
    column->addWidget(hotKey);
    column->addWidget(basic);
    column->addStretch();

    // Runs after every control exists, so the hidden boxes are filled like the visible ones.
    Show(SwitcherFieldsFrom(settings_));
}

SwitcherPageFields CSettingSwitcherDlg::Fields() const {
    // Aggregate order must follow SwitcherPageFields: interval, changeIEProxy, changeFFProxy,
    // watchInterval, watchFailures, switchTransparent. Edits are read with toStdString, so
    // untouched text is not kept byte for byte as FromEdit would keep it.
    return {interval_->text().toStdString(),   changeIE_->isChecked(),
            changeFF_->isChecked(),            watchInterval_->text().toStdString(),
            watchFailures_->text().toStdString(), switchTransparent_->isChecked()};
}

void CSettingSwitcherDlg::Show(const SwitcherPageFields& f) {
    // fromStdString reads the stored bytes as UTF-8.
    interval_->setText(QString::fromStdString(f.interval));
    changeIE_->setChecked(f.changeIEProxy);
    changeFF_->setChecked(f.changeFFProxy);
    watchInterval_->setText(QString::fromStdString(f.watchInterval));
    watchFailures_->setText(QString::fromStdString(f.watchFailures));
    switchTransparent_->setChecked(f.switchTransparent);
}

// The fields go to CheckSwitcherPage as read. Show is not called afterwards, so the controls keep
// what the user typed.
PageVerdict CSettingSwitcherDlg::Check() { return CheckSwitcherPage(Fields(), settings_, ui_); }

void CSettingSwitcherDlg::ResetToDefaults() {
    // ResetSwitcherFields rewrites only this record. The settings record is untouched until Check.
    SwitcherPageFields f = Fields();
    ResetSwitcherFields(f);
    Show(f);
}
