#pragma once

#include <array>

#include <QDialog>

#include "model/ProxyKind.h"

class QRadioButton;

// The kind of the addresses of a Load List or Paste written without a
// scheme: "HTTP", "SOCKS4", "SOCKS5" or "Detect", one click or arrow keys
// away, the remembered kind chosen so that Enter takes it.
class CImportKindDlg : public QDialog {
    Q_OBJECT
public:
    CImportKindDlg(int bareCount, ProxyKind remembered, QWidget* parent = nullptr);

    ProxyKind Chosen() const;
    QRadioButton* Button(ProxyKind kind) const { return buttons_[static_cast<int>(kind)]; }

private:
    std::array<QRadioButton*, kProxyKindCount> buttons_{};
};
