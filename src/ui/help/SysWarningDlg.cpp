/*
 * Builds the System Check dialog: a wrapped, selectable text, a "Don't show this dialog again" box
 * and buttons that depend on asks.
 */
#include "ui/help/SysWarningDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CSysWarningDlg::CSysWarningDlg(const QString& text, bool asks, QWidget* parent)
    : QDialog(parent), text_(new QLabel(text, this)), dontShow_(new QCheckBox(QStringLiteral("Don't show this dialog again"), this)) {
    setWindowTitle(QStringLiteral("System Check"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box starts checked but is shown only when asks is true. When it is hidden it stays
    // checked, so DontShowAgain returns 1.
    dontShow_->setChecked(true);
    dontShow_->setVisible(asks);
    // Asking gives Yes and No, otherwise a single OK. Yes and Ok are accept roles and close with
    // accept(); No closes with reject().
    auto* buttons = new QDialogButtonBox(asks ? QDialogButtonBox::Yes | QDialogButtonBox::No : QDialogButtonBox::Ok, this);
    buttons->button(asks ? QDialogButtonBox::Yes : QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(dontShow_);
    layout->addWidget(buttons);
    setMinimumWidth(560);
}

int CSysWarningDlg::DontShowAgain() const { return dontShow_->isChecked() ? 1 : 0; }
