/*
 * Asks which proxy kind bare addresses should take, with one radio button per kind in a
 * QButtonGroup so that the buttons exclude each other. The remembered kind starts checked and
 * focused, and Chosen reads the checked button back once the dialog has closed.
 */
#include "ui/list/ImportKindDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString Question(int bareCount) {
    // Exactly one address gets the singular wording; any other count, 0 included, gets the plural
    // one.
    if (bareCount == 1)
        return QStringLiteral("1 address has no scheme (socks5://, socks4:// or http://) before it. Import it as:");
    return QStringLiteral("%1 addresses have no scheme (socks5://, socks4:// or http://) before them. Import them as:")
        .arg(bareCount);
}

}  // namespace

CImportKindDlg::CImportKindDlg(int bareCount, ProxyKind remembered, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kind of proxy"));
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(Question(bareCount), this);
    question->setWordWrap(true);
    // A wrapped label would otherwise take the width of its longest word.
    question->setMinimumWidth(question->fontMetrics().averageCharWidth() * 45);
    layout->addWidget(question);
    auto* group = new QButtonGroup(this);
    // Button i stands for the ProxyKind whose value is i; both Button and Chosen depend on that
    // mapping.
    for (int i = 0; i < kProxyKindCount; ++i) {
        const auto kind = static_cast<ProxyKind>(i);
        const std::string_view name = ProxyKindName(kind);
        buttons_[i] = new QRadioButton(QString::fromLatin1(name.data(), static_cast<int>(name.size())), this);
        group->addButton(buttons_[i], i);
        layout->addWidget(buttons_[i]);
    }
    Button(ProxyKind::kDetect)->setToolTip(QStringLiteral("Found out at the proxy's first test"));
    // Checked and focused, the remembered kind is taken by Enter through the default OK button,
    // and the arrow keys move from it.
    Button(remembered)->setChecked(true);
    Button(remembered)->setFocus();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ProxyKind CImportKindDlg::Chosen() const {
    for (int i = 0; i < kProxyKindCount; ++i)
        if (buttons_[i]->isChecked()) return static_cast<ProxyKind>(i);
    // Falls back to HTTP when no button is checked.
    return ProxyKind::kHttp;
}
