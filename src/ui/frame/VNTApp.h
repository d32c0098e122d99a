#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "ui/frame/MainFrame.h"

class QLockFile;
class CTerminationWatch;

// The application object: one instance per user session, then the main frame.
class CVNTApp {
public:
    explicit CVNTApp(MainFrameOptions options = {});
    ~CVNTApp();

    // false when the program must not go on (another instance runs).
    bool InitInstance();
    void ExitInstance();
    CMainFrame* Frame() const { return frame_.get(); }

    // The lock that keeps a second instance out: in the user's runtime folder,
    // released by the system when the process ends, however it ends.
    static QString InstanceLockPath();

private:
    MainFrameOptions options_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CTerminationWatch> termination_;
};
