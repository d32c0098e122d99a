#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a terminal closing)
// into a signal on the window thread, so that the program takes itself down
// the ordinary way and keeps the list instead of dying where it stands.
class CTerminationWatch : public QObject {
    Q_OBJECT
public:
    explicit CTerminationWatch(QObject* parent = nullptr);
    ~CTerminationWatch() override;

    // Whether a stop has come; it stays asked for, so that a part made
    // after the signal was delivered still sees it.
    bool WasRequested() const { return requested_; }

signals:
    void Requested();

private:
    QSocketNotifier* notifier_ = nullptr;
    bool requested_ = false;
};
