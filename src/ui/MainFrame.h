#pragma once

#include <QMainWindow>

#include "settings/Settings.h"

class QPlainTextEdit;

// The main window.  It owns the proxy list and the shared state that the
// core subsystems work on, routes commands to them and draws what they report.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Appends text to the log pane; the one way to write to it.
    void AppendLog(const QString& text);
    QPlainTextEdit* LogPane() const { return log_; }
    const CSettings& Settings() const { return settings_; }

private:
    CSettings settings_;
    QPlainTextEdit* log_ = nullptr;
};
