/*
 * Starts the built list service as a child process with its standard output sent to a temporary
 * file, then learns its address and port from the first line of that file. While it runs, its
 * memory, CPU time and open descriptors are read from /proc, and Stop ends it with SIGTERM, then
 * SIGKILL. Stop sets the pid to -1, so a second Stop returns -1. Free helpers open a connection
 * from a chosen source address, send a request, and read until the peer closes or a deadline
 * passes.
 */
#include "support/ListdProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ProcFile(pid_t pid, const char* name) { return ReadWholeFile("/proc/" + std::to_string(pid) + "/" + name); }

}  // namespace

ListdProcess::ListdProcess() {
    char path[] = "/tmp/vantor-listd-out.XXXXXX";
    // The file is closed at once and only its name is kept. The child opens it without O_CREAT, so
    // the file must already exist when the child starts.
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    outputFile_ = path;
}

ListdProcess::~ListdProcess() {
    Stop();
    std::remove(outputFile_.c_str());
}

std::string ListdProcess::Program() {
    const char* buildDir = std::getenv("VANTOR_BUILD_DIR");
    return buildDir ? std::string(buildDir) + "/vantor-listd" : std::string();
}

bool ListdProcess::Start(const std::vector<std::string>& args, unsigned long descriptorLimit) {
    const std::string program = Program();
    if (program.empty()) return false;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The child gets a copy of program, args and argv, so the pointers stay valid up to execv. The
    // descriptor limit is set before execv, so the new program starts with it.
    pid_ = fork();
    if (pid_ == 0) {
        const int out = open(outputFile_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        dup2(out, STDOUT_FILENO);
        if (descriptorLimit > 0) {
            const rlimit limit{descriptorLimit, descriptorLimit};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        execv(program.c_str(), argv.data());
        // Exit code 127 means execv failed. The parent then sees the child end, and AwaitChild
        // returns false.
        _exit(127);
    }
    return AwaitChild(pid_, std::chrono::seconds(5), [this] {
        // "listening on ADDR:PORT, lists from DIR"
        const std::string out = Output();
        if (out.find('\n') == std::string::npos || out.rfind("listening on ", 0) != 0) return false;
        const std::string hostPort = out.substr(13, out.find(',') - 13);
        address_ = hostPort.substr(0, hostPort.rfind(':'));
        port_ = std::atoi(hostPort.c_str() + hostPort.rfind(':') + 1);
        return true;
    }) && port_ > 0;
}

// Checks every 20 ms. ready() is checked before the child is reaped, so a line written just before
// the child exits still counts. Because pid is taken by reference, the owner's pid also becomes
// -1.
bool AwaitChild(pid_t& pid, std::chrono::milliseconds deadline, const std::function<bool()>& ready) {
    const auto until = Clock::now() + deadline;
    while (Clock::now() < until) {
        if (ready()) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int ListdProcess::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    // A service that does not end within five seconds is killed.
    for (int i = 0; i < 250 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // If the process is still there after the wait, it is killed and reaped. Its status becomes
    // -1, which marks that it did not end by itself.
    if (kill(pid_, 0) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        status = -1;
    }
    pid_ = -1;
    // Only a normal exit gives an exit code. Death by a signal gives -1.
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long ListdProcess::ResidentKb() const {
    std::istringstream status(ProcFile(pid_, "status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double ListdProcess::CpuSeconds() const {
    const std::string stat = ProcFile(pid_, "stat");
    // Fields after the command's closing parenthesis; utime and stime are
    // the 14th and 15th of the line.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // rfind is used because the command name may itself contain ')'. The remaining text starts at
    // field 3, so the counter starts at 3 and fields 14 and 15 are added.
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14) ticks += std::atol(field.c_str());
    // For example, 250 ticks at 100 ticks per second gives 2.5 seconds.
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

int ListdProcess::OpenDescriptors() const {
    DIR* dir = opendir(("/proc/" + std::to_string(pid_) + "/fd").c_str());
    if (!dir) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}

std::string ListdProcess::Output() const { return ReadWholeFile(outputFile_); }

int ConnectFrom(const std::string& source, const std::string& address, int port, int receiveBuffer) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The option is set before connecting, so it applies from the handshake on.
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    if (!source.empty()) {
        // The port is still 0 here, so the bind picks a free local port. The same struct is then
        // reused for the destination.
        inet_pton(AF_INET, source.c_str(), &where.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
            close(fd);
            return -1;
        }
    }
    where.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Reads from fd until the peer ends, an error, or the deadline; what came.
std::string ReadToEnd(int fd, Clock::time_point deadline, bool& ended) {
    std::string got;
    char buffer[65536];
    ended = false;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The wait is at least 1 ms, so a remainder under a millisecond does not become a poll
        // that returns at once. A timeout or an interrupted poll goes back to the deadline check.
        if (poll(&p, 1, static_cast<int>(std::max<long>(left, 1))) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // recv returns 0 when the peer closed and a negative value on an error. Both end the read.
        if (n <= 0) {
            ended = true;
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

}  // namespace

std::string Exchange(const std::string& address, int port, const std::string& request,
                     std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    const int fd = ConnectFrom("", address, port);
    if (fd < 0) return {};
    const auto ms = deadline.count();
    // The send timeout is the whole deadline, so a peer that does not read cannot block send
    // beyond it. For example, 2500 ms becomes 2 s and 500000 µs. MSG_NOSIGNAL keeps a closed peer
    // from raising SIGPIPE.
    const timeval sendLimit{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    // The peer may refuse the request before it is all sent; what it
    // answered still counts.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    bool ended = false;
    // The deadline was counted from before connecting, so the time spent connecting and sending
    // comes out of it.
    std::string got = ReadToEnd(fd, until, ended);
    close(fd);
    return got;
}

bool PeerCloses(int fd, std::chrono::milliseconds deadline) {
    bool ended = false;
    // The data read is thrown away; only whether the peer ended matters.
    ReadToEnd(fd, Clock::now() + deadline, ended);
    return ended;
}
