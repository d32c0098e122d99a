#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <QDialog>
#include <QTimer>

#include "platform/UserInterface.h"
#include "settings/Settings.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

// "Custom URL": the page and keyword of the custom speed test.  "Check"
// fetches the page on a worker thread (direct connection, 4 seconds) while
// a progress bar sweeps; the page comes back to the window thread, which
// judges it (testing/CustomUrl) and shows the result.  The worker never
// touches a widget.
class CSetUrlDlg : public QDialog {
    Q_OBJECT
public:
    // settings is the window's record; OK stores into it and saves through
    // saveSettings.
    CSetUrlDlg(CSettings& settings, IUserInterface& ui, std::function<void()> saveSettings, QWidget* parent = nullptr);
    // Ends a check still running (within about a second) before going.
    ~CSetUrlDlg() override;

    QLineEdit* UrlEdit() const { return url_; }
    QLineEdit* KeywordEdit() const { return keyword_; }
    QPushButton* CheckButton() const { return check_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QProgressBar* ProgressBar() const { return progress_; }
    bool Checking() const { return checking_; }
    bool Verified() const { return verified_; }

public slots:
    void accept() override;
    // Cancel, Escape and the close box: nothing stored; not while checking.
    void reject() override;

signals:
    // A check ended and its messages were shown.
    void CheckFinished();

private:
    void Check();
    void PageFetched(const std::string& page, const std::string& keyword);
    void SetControlsEnabled(bool enabled);
    void JoinWorker();

    CSettings& settings_;
    IUserInterface& ui_;
    std::function<void()> saveSettings_;
    bool verified_ = false;
    bool checking_ = false;

    QLineEdit* url_;
    QLineEdit* keyword_;
    QPushButton* check_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    QTimer sweep_;

    std::thread worker_;
    std::atomic<bool> cancelFetch_{false};
};
