#include "ui/MainFrame.h"

#include <QPlainTextEdit>

#include "platform/Paths.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Vantor 1.29");
    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    setCentralWidget(log_);

    CreateFolderPath(DataFolder());
    settings_ = LoadSettings(DataFolder() + "VNT_Setting.ini", OsVersionCode(), ProgramFolder());
    AppendLog("Thanks for using Vantor, a Kelmar product.\r\n");
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::AppendLog(const QString& text) {
    log_->moveCursor(QTextCursor::End);
    log_->insertPlainText(QString(text).remove('\r'));
}
