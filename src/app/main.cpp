#include <QApplication>
#include <QLockFile>

#include <memory>

#include "cli/CheckCommand.h"
#include "ui/frame/VNTApp.h"

int main(int argc, char* argv[]) {
    // "vantor check --save" holds the window's single-instance lock while it
    // runs: a window already open is refused, and none opens meanwhile.
    std::unique_ptr<QLockFile> listFileClaim;
    auto claimListFile = [&listFileClaim] {
        listFileClaim = std::make_unique<QLockFile>(CVNTApp::InstanceLockPath());
        listFileClaim->setStaleLockTime(0);
        return listFileClaim->tryLock(0);
    };
    // The command line decides before any window system is touched, so
    // "vantor check" runs where there is no display.
    int status = 0;
    if (HandleCommandLine(argc, argv, status, claimListFile)) return status;
    QApplication app(argc, argv);
    CVNTApp vnt;
    if (!vnt.InitInstance()) return 0;
    return app.exec();
}
