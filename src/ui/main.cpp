#include <QApplication>

#include "cli/CheckCommand.h"
#include "ui/VNTApp.h"

int main(int argc, char* argv[]) {
    // The command line decides before any window system is touched, so
    // "vantor check" runs where there is no display.
    int status = 0;
    if (HandleCommandLine(argc, argv, status)) return status;
    QApplication app(argc, argv);
    CVNTApp vnt;
    if (!vnt.InitInstance()) return 0;
    return app.exec();
}
