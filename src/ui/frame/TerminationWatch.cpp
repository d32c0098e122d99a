/*
 * Turns termination signals into a Qt signal through a socket pair. The handler only writes one
 * byte, and a QSocketNotifier on the other end runs on the event loop, drains the bytes, sets
 * requested_ and emits Requested. The pair is process-wide and made only once.
 */
#include "ui/frame/TerminationWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here; the window thread does the rest.
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
}
}  // namespace

CTerminationWatch::CTerminationWatch(QObject* parent) : QObject(parent) {
    // If socketpair fails, no notifier or handlers are installed, and the signals keep their
    // default action. Non-blocking ends keep both the handler's write and the drain loop from
    // blocking.
    if (g_pipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        requested_ = true;
        emit Requested();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

CTerminationWatch::~CTerminationWatch() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}
