#include "ui/frame/VNTApp.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>

#include "platform/DescriptorLimit.h"
#include "platform/Paths.h"
#include "ui/frame/TerminationWatch.h"

CVNTApp::CVNTApp(MainFrameOptions options) : options_(std::move(options)) {}

CVNTApp::~CVNTApp() { ExitInstance(); }

QString CVNTApp::InstanceLockPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder + QStringLiteral("/{3C91F2D7-58B4-4E0A-9D6B-17A2C4E8B5F0}.lock");
}

bool CVNTApp::InitInstance() {
    // The X11 window class becomes "Vantor" (the menu entry's
    // StartupWMClass); on Wayland the desktop file name is the app id.
    QApplication::setApplicationName(QStringLiteral("Vantor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vantor"));
    // A desktop session's usual soft limit of 1024 open files is short of
    // what a run with many workers needs; the hard limit usually is not.
    RaiseDescriptorLimit();
    // Watched from before the lock is taken: a stop asked for while the
    // window is still being made is handled once the event loop runs, with
    // the list loaded.
    termination_ = std::make_unique<CTerminationWatch>();
    auto refuse = [this](const QString& text) {
        if (options_.prompt) {
            options_.prompt(text, false);
        } else {
            QMessageBox::information(nullptr, QStringLiteral("Vantor"), text);
        }
        if (lock_) lock_->unlock();
        lock_.reset();
        termination_.reset();
        return false;
    };
    lock_ = std::make_unique<QLockFile>(InstanceLockPath());
    // A lock is never stale by age: only a holder that has died gives it up.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return refuse(QStringLiteral("Vantor is already running. Maybe it's in the system tray."));
    }
    // Settings and lists in a folder that someone else owns could be read
    // or swapped by that user: the program does not start on it.
    if (const std::string problem = DataFolderProblem(DataFolder()); !problem.empty())
        return refuse(QString::fromStdString(problem));
    // The frame's first message box (a refused list) may come before the
    // frame exists to take the stop: it closes the box, and the stop that
    // came meanwhile is taken as soon as the frame is up.
    options_.termination = termination_.get();
    frame_ = std::make_unique<CMainFrame>(options_);
    // The program lives on in the tray with no window shown, so closing a
    // message box must not end it; closing the main window does.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(frame_.get(), &CMainFrame::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(termination_.get(), &CTerminationWatch::Requested, frame_.get(), &CMainFrame::EndSession);
    if (termination_->WasRequested())
        QMetaObject::invokeMethod(frame_.get(), &CMainFrame::EndSession, Qt::QueuedConnection);
    frame_->show();
    return true;
}

void CVNTApp::ExitInstance() {
    termination_.reset();
    frame_.reset();
    if (lock_) lock_->unlock();
    lock_.reset();
}
