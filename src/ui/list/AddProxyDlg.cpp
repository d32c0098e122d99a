/*
 * Builds a two-field form above OK and Cancel; OK goes through the overridden accept, which closes
 * the dialog only when the owner's Submit callback accepts the IP and port texts.
 */
#include "ui/list/AddProxyDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CAddProxyDlg::CAddProxyDlg(Submit submit, QWidget* parent)
    : QDialog(parent), submit_(std::move(submit)), ip_(new QLineEdit(this)), port_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Add Proxy"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("IP"), ip_);
    form->addRow(QStringLiteral("Port"), port_);
    ip_->setMinimumWidth(200);
    // A scheme names the kind; without one the address takes the kind last
    // chosen for bare addresses (ImportKind).
    ip_->setPlaceholderText(QStringLiteral("1.2.3.4 or socks5://1.2.3.4:1080"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddProxyDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAddProxyDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CAddProxyDlg::accept() {
    // With no callback, or when it answers false, the dialog stays open with the typed text so
    // that the user can correct it.
    if (submit_ && submit_(ip_->text(), port_->text())) QDialog::accept();
}
