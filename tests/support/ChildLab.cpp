/*
 * Runs a LabServer in a forked child and links the two processes with two pipes. The child writes
 * the port count and then the ports into one pipe, then blocks reading the other, whose only
 * writer is the parent. That read returns once the parent closes keepAlive or exits, and the child
 * then stops the server and leaves through _exit.
 */
#include "support/ChildLab.h"

#include <sys/wait.h>
#include <unistd.h>

pid_t StartLabInChild(const std::string& address, const std::function<std::vector<int>(LabServer&)>& addListeners,
                      std::vector<int>& ports, int& keepAlive) {
    ports.clear();
    int portPipe[2], lifePipe[2];
    if (pipe(portPipe) != 0 || pipe(lifePipe) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(portPipe[0]);
        close(lifePipe[1]);
        LabServer lab(address);
        std::vector<int> mine;
        if (lab.Start()) mine = addListeners(lab);
        int count = static_cast<int>(mine.size());
        [[maybe_unused]] auto w1 = write(portPipe[1], &count, sizeof count);
        [[maybe_unused]] auto w2 = write(portPipe[1], mine.data(), mine.size() * sizeof(int));
        char byte;
        [[maybe_unused]] auto r = read(lifePipe[0], &byte, 1);  // returns when the parent ends
        lab.Stop();
        _exit(0);
    }
    close(portPipe[1]);
    close(lifePipe[0]);
    keepAlive = lifePipe[1];
    int count = 0;
    // A count outside 0 to 64 or a short read counts as failure, rather than being used to size
    // ports.
    if (child < 0 || read(portPipe[0], &count, sizeof count) != sizeof count || count < 0 || count > 64) {
        close(portPipe[0]);
        return -1;
    }
    ports.resize(static_cast<std::size_t>(count));
    const ssize_t want = static_cast<ssize_t>(ports.size() * sizeof(int));
    if (want > 0 && read(portPipe[0], ports.data(), static_cast<std::size_t>(want)) != want) ports.clear();
    close(portPipe[0]);
    return child;
}

void StopLabInChild(pid_t child, int keepAlive) {
    close(keepAlive);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
}
