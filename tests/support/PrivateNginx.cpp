/*
 * Runs nginx as a child of the test. Start picks a free port on the address and writes a
 * configuration whose pid, log and temp paths all lie in folder_. It then forks and execs nginx
 * with that folder as prefix, and through AwaitChild probes for up to five seconds with a TCP
 * connect to the chosen address and port. Stop sends SIGTERM and reaps the process, and the
 * destructor calls it.
 */
#include "support/PrivateNginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include "support/ListdProcess.h"

namespace {

// A port nothing listens on at address right now.
int FreePort(const std::string& address) {
    // Binds port zero and reads back the kernel's choice, then closes the socket. It returns 0
    // when bind or getsockname fails.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    socklen_t size = sizeof where;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) == 0)
        port = ntohs(where.sin_port);
    close(fd);
    return port;
}

}  // namespace

PrivateNginx::PrivateNginx() = default;

PrivateNginx::~PrivateNginx() { Stop(); }

bool PrivateNginx::Start(const std::string& address, const std::string& httpBlock, const std::string& serverBlock,
                         int workers) {
    address_ = address;
    port_ = FreePort(address);
    const std::string dir = folder_.Path();
    mkdir((dir + "/temp").c_str(), 0700);
    // In the foreground, so the caller owns it and ends it; every path
    // inside the folder, so nothing of the machine's nginx is touched.  Its
    // workers keep the caller's user, who owns the folder.
    const std::string processes =
        workers > 1 ? "worker_processes " + std::to_string(workers) + ";\n" + (geteuid() == 0 ? "user root;\n" : "")
                    : std::string("master_process off;\n");
    // With 4 workers as root, processes is "worker_processes 4;" and "user root;". With 1 worker
    // the master is turned off, so the forked pid is the only nginx process.
    const std::string config =
        "daemon off;\n" + processes + "pid " + dir + "/nginx.pid;\nerror_log " + dir + "/error.log warn;\n"
        "worker_rlimit_nofile 16384;\nevents { worker_connections 8192; }\n"
        "http {\n  access_log off;\n"
        "  client_body_temp_path " + dir + "/temp/body;\n  proxy_temp_path " + dir + "/temp/proxy;\n"
        "  fastcgi_temp_path " + dir + "/temp/fastcgi;\n  uwsgi_temp_path " + dir + "/temp/uwsgi;\n"
        "  scgi_temp_path " + dir + "/temp/scgi;\n" + httpBlock +
        "\n  server {\n    listen " + Site() + ";\n" + serverBlock + "\n  }\n}\n";
    if (!WriteWholeFile(folder_.File("nginx.conf"), config)) return false;
    pid_ = fork();
    if (pid_ == 0) {
        // -p sets the prefix, -c the configuration, and -e the error log, so every path nginx
        // opens lies in the folder.
        execl(kProgram, kProgram, "-p", dir.c_str(), "-c", folder_.File("nginx.conf").c_str(), "-e",
              folder_.File("error.log").c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails. 127 tells the parent the program could not be run.
        _exit(127);
    }
    // The probe only connects and closes, so readiness means the listen socket accepts
    // connections.
    return AwaitChild(pid_, std::chrono::seconds(5), [this] {
        const int fd = ConnectFrom("", address_, port_);
        if (fd >= 0) close(fd);
        return fd >= 0;
    });
}

void PrivateNginx::Stop() {
    // pid_ is -1 before Start and after a Stop, so a second Stop, as from the destructor, does
    // nothing.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Reads the log that -e and error_log both point at.
std::string PrivateNginx::ErrorLog() const { return ReadWholeFile(folder_.File("error.log")); }
