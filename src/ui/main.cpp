#include <QApplication>

#include "ui/VNTApp.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    CVNTApp vnt;
    if (!vnt.InitInstance()) return 0;
    return app.exec();
}
