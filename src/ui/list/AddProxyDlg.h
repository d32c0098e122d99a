#pragma once

#include <functional>

#include <QDialog>

class QLineEdit;

// "Add Proxy": one IP and one port typed by hand.  OK hands both texts to the
// owner, which imports them and says whether the dialog may close.
class CAddProxyDlg : public QDialog {
    Q_OBJECT
public:
    using Submit = std::function<bool(const QString& ip, const QString& port)>;
    CAddProxyDlg(Submit submit, QWidget* parent = nullptr);

    QLineEdit* IpEdit() const { return ip_; }
    QLineEdit* PortEdit() const { return port_; }

public slots:
    void accept() override;

private:
    Submit submit_;
    QLineEdit* ip_;
    QLineEdit* port_;
};
