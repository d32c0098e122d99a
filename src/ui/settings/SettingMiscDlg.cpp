/*
 * Lays out the Misc page and moves values between its controls and a MiscPageFields record. The
 * page has three download-connection radios, a proxy IP and port, and a list service edit.
 * initial_ is taken from the settings once, at construction. Fields lays the current controls over
 * initial_, and Show writes a record back to the controls. Check and ResetToDefaults both start
 * from Fields, so they see the page as edited.
 */
#include "ui/settings/SettingMiscDlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/settings/DialogText.h"

CSettingMiscDlg::CSettingMiscDlg(CSettings& settings, IUserInterface& ui, QWidget* parent)
    : CSettingPageDlg(parent), settings_(settings), ui_(ui) {
    auto* group = new QGroupBox(QStringLiteral("Misc Option"), this);
    auto* note = new QLabel(QString::fromLatin1(kMiscNoteText), group);
    note->setWordWrap(true);
    radios_ = new QButtonGroup(this);
    const char* labels[] = {"Use direct connection to download the list",
                            "Use the proxy setting of IE to download the list",
                            "Use this proxy to download the proxy list"};
    auto* column = new QVBoxLayout(group);
    column->addWidget(note);
    // Button ids 0 to 2 are the radio values kept in MiscPageFields. The same radios are reachable
    // as controls kDirectRadio to kDirectRadio + 2.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(labels[i]), group);
        radios_->addButton(radio, i);
        controls_.insert(kDirectRadio + i, radio);
        column->addWidget(radio);
    }
    ip_ = new QLineEdit(group);
    port_ = new QLineEdit(group);
    // Room for seven digits plus 16 pixels.
    port_->setMaximumWidth(port_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    controls_.insert(kIpEdit, ip_);
    controls_.insert(kPortEdit, port_);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(new QLabel(QStringLiteral("IP"), group));
    addressRow->addWidget(ip_, 1);
    addressRow->addWidget(new QLabel(QStringLiteral("Port"), group));
    addressRow->addWidget(port_);
    column->addLayout(addressRow);

    auto* service = new QGroupBox(QString::fromLatin1(kListServiceLabel), this);
    listService_ = new QLineEdit(service);
    listService_->setPlaceholderText(QStringLiteral("none"));
    listService_->setMinimumWidth(listService_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 32);
    controls_.insert(kListServiceEdit, listService_);
    auto* serviceNote = new QLabel(QString::fromLatin1(kListServiceNote), service);
    serviceNote->setWordWrap(true);
    auto* serviceColumn = new QVBoxLayout(service);
    serviceColumn->addWidget(serviceNote);
    serviceColumn->addWidget(listService_);

    auto* page = new QVBoxLayout(this);
    page->addWidget(group);
    page->addWidget(service);
    page->addStretch();

    // Kept so Fields can return untouched text byte for byte, and also a radio value that no
    // button matches.
    initial_ = MiscFieldsFrom(settings_);
    Show(initial_);
}

MiscPageFields CSettingMiscDlg::Fields() const {
    MiscPageFields f = initial_;
    // With no radio chosen (a stored value none of them stands for) the
    // stored value stays.
    if (radios_->checkedId() >= 0) f.radio = radios_->checkedId();
    // FromEdit compares with the text as opened, not as last shown, so values written by a reset
    // are read back from the edits.
    f.ip = FromEdit(ip_->text(), initial_.ip);
    f.port = FromEdit(port_->text(), initial_.port);
    f.listService = FromEdit(listService_->text(), initial_.listService);
    return f;
}

void CSettingMiscDlg::Show(const MiscPageFields& f) {
    // A value with no button, for example 3, finds null here and leaves the radios as they are.
    if (QAbstractButton* radio = radios_->button(f.radio)) radio->setChecked(true);
    ip_->setText(ToEdit(f.ip));
    port_->setText(ToEdit(f.port));
    listService_->setText(ToEdit(f.listService));
}

// The fields go to CheckMiscPage as read and are not shown again afterwards.
PageVerdict CSettingMiscDlg::Check() { return CheckMiscPage(Fields(), settings_, ui_); }

void CSettingMiscDlg::ResetToDefaults() {
    // ResetMiscFields changes only this record. The controls show the result, and nothing reaches
    // the settings until Check.
    MiscPageFields f = Fields();
    ResetMiscFields(f);
    Show(f);
}
