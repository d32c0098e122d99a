/*
 * Creates the main frame, which the app object owns, and shows it.
 */
#include "ui/VNTApp.h"

#include "ui/MainFrame.h"

CVNTApp::CVNTApp() = default;
CVNTApp::~CVNTApp() = default;

bool CVNTApp::InitInstance() {
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
    return true;
}
