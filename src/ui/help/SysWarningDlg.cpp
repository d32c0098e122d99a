#include "ui/help/SysWarningDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CSysWarningDlg::CSysWarningDlg(const QString& text, QWidget* parent)
    : QDialog(parent), text_(new QLabel(text, this)), dontShow_(new QCheckBox(QStringLiteral("Don't show this dialog again"), this)) {
    setWindowTitle(QStringLiteral("System Check"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dontShow_->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
    buttons->button(QDialogButtonBox::Yes)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(dontShow_);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

int CSysWarningDlg::DontShowAgain() const { return dontShow_->isChecked() ? 1 : 0; }
