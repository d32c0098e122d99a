/*
 * Masks SIGINT and SIGTERM so threads started later inherit the mask and only sigwait in the
 * waiting thread takes them.
 */
#include "StopSignals.h"

#include <pthread.h>
#include <signal.h>

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void BlockStopSignals() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void WaitForStopSignal() {
    const sigset_t set = StopSet();
    int received = 0;
    sigwait(&set, &received);
}
