#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;

// "System Check": the warning that the open-file limit is short of what
// MaxThread needs, asking whether to read how to raise it.  "Don't show
// this dialog again" starts checked; its value goes to `CheckSystem`.
class CSysWarningDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSysWarningDlg(const QString& text, QWidget* parent = nullptr);

    // 1 when "Don't show this dialog again" is checked.
    int DontShowAgain() const;
    QCheckBox* DontShowBox() const { return dontShow_; }
    QLabel* TextLabel() const { return text_; }

private:
    QLabel* text_;
    QCheckBox* dontShow_;
};
