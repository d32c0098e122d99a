#include <QApplication>
#include <QFile>
#include <QLockFile>

#include <memory>
#include <string>

#include "cli/CheckCommand.h"
#include "platform/StandardDescriptors.h"
#include "ui/frame/VNTApp.h"

namespace {

// Who holds the single-instance lock, as the refusal of a --save says it:
// another save names "check" among its arguments, a window does not.
std::string ListFileHolder(QLockFile& lock) {
    qint64 pid = 0;
    QString host, application;
    if (lock.getLockInfo(&pid, &host, &application) && pid > 0) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains("check"))
            return "another 'vantor check --save' is saving to the list file; wait for it to end, or leave out --save";
    }
    return "the Vantor window is running and would overwrite the list file at exit; close it, or leave out --save";
}

}  // namespace

int main(int argc, char* argv[]) {
    TakeClosedStandardDescriptors();
    // "vantor check --save" holds the window's single-instance lock while it
    // runs: a window already open is refused, and none opens meanwhile.
    std::unique_ptr<QLockFile> listFileClaim;
    auto claimListFile = [&listFileClaim]() -> std::string {
        listFileClaim = std::make_unique<QLockFile>(CVNTApp::InstanceLockPath());
        listFileClaim->setStaleLockTime(0);
        return listFileClaim->tryLock(0) ? std::string() : ListFileHolder(*listFileClaim);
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
