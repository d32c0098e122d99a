#pragma once

#include <QDialog>

#include "download/ListDownload.h"

class QPushButton;

// "Download Proxy": the count and update time of a finished normal-list
// download and the question whether to test the list now.  Everything but
// the two buttons is painted.
class CFinishDownloadDlg : public QDialog {
    Q_OBJECT
public:
    CFinishDownloadDlg(const FinishDialogText& text, QWidget* parent = nullptr);

    const FinishDialogText& Text() const { return text_; }
    QPushButton* YesButton() const { return yes_; }
    QPushButton* NoButton() const { return no_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FinishDialogText text_;
    QPushButton* yes_;
    QPushButton* no_;
};
