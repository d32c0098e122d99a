#pragma once

#include <memory>

class CMainFrame;

// The application object: single instance, then the main frame.
class CVNTApp {
public:
    CVNTApp();
    ~CVNTApp();
    // false when the program must not go on (another instance runs).
    bool InitInstance();
    CMainFrame* Frame() const { return frame_.get(); }

private:
    std::unique_ptr<CMainFrame> frame_;
};
