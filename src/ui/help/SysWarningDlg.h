#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;

// "System Check": what the session offers (display server, tray, switching
// hot key, desktop proxy setting) and the open-file limit, each line with
// what to do.  When the limit is short of what MaxThread needs, it asks
// whether to read how to raise it, and "Don't show this dialog again"
// (checked at first) sets `CheckSystem`; otherwise it only tells.
class CSysWarningDlg : public QDialog {
    Q_OBJECT
public:
    CSysWarningDlg(const QString& text, bool asks, QWidget* parent = nullptr);

    // 1 when "Don't show this dialog again" is checked.
    int DontShowAgain() const;
    QCheckBox* DontShowBox() const { return dontShow_; }
    QLabel* TextLabel() const { return text_; }

private:
    QLabel* text_;
    QCheckBox* dontShow_;
};
