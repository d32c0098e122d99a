/*
 * Starts real proxy programs as child processes for tests. For each kind it writes a configuration
 * file into the proxy's folder, picks a free port on the proxy's own loopback address, forks, and
 * execs the program with its output going to output.log. RealProxy owns one child and that child's
 * process group. WaitReady polls until the port accepts, and SignalStop, Stop and Kill end the
 * child with rising force. ProxyFarm gives each proxy its own address, in a subnet derived from
 * the process id, and its own subfolder of one temporary folder, and it stops them all together
 * when destroyed.
 */
#include "support/ProxyFarm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pwd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// These are fixed install paths. execv below does no PATH search, so a program installed elsewhere
// is not found.
constexpr char kSquid[] = "/usr/sbin/squid";
constexpr char kTinyproxy[] = "/usr/bin/tinyproxy";
constexpr char kDanted[] = "/usr/sbin/danted";
constexpr char kMicrosocks[] = "/usr/bin/microsocks";

// Builds a squid configuration that listens and sends out only on address, keeps no cache, writes
// its one log into dir and admits loopback clients. connectPorts widen the CONNECT list: with
// {8443} the acl line reads "acl SSL_ports port 443 8443". The two squid variants differ only in
// the header settings added at the end.
std::string SquidConfig(ProxyProgram kind, const std::string& address, int port, const std::string& dir,
                        const std::vector<int>& connectPorts) {
    std::string c;
    c += "http_port " + address + ":" + std::to_string(port) + "\n";
    c += "tcp_outgoing_address " + address + "\n";
    c += "visible_hostname vantor-lab\n";
    c += "cache_effective_user proxy\n";
    c += "pid_filename none\n";
    c += "cache_log " + dir + "/cache.log\n";
    c += "access_log none\n";
    c += "cache_store_log none\n";
    c += "coredump_dir " + dir + "\n";
    c += "netdb_filename none\n";
    c += "cache deny all\n";
    c += "cache_mem 1 MB\n";
    c += "shutdown_lifetime 0 seconds\n";
    c += "server_persistent_connections off\n";
    c += "client_persistent_connections off\n";
    // CONNECT as the packaged configuration has it: to the https port only.
    c += "acl SSL_ports port 443";
    for (int connectPort : connectPorts) c += " " + std::to_string(connectPort);
    c += "\nacl CONNECT method CONNECT\n";
    c += "http_access deny CONNECT !SSL_ports\n";
    c += "acl lab src 127.0.0.0/8\n";
    c += "http_access allow lab\n";
    c += "http_access deny all\n";
    if (kind == ProxyProgram::kSquidForwardedForOff) c += "forwarded_for off\n";
    if (kind == ProxyProgram::kSquidHidden) c += "via off\nforwarded_for delete\n";
    return c;
}

// Tinyproxy listens on address and binds its outgoing connections to it, keeps its log and pid
// file in dir, and drops to nobody. The NoVia kind only appends DisableViaHeader.
std::string TinyproxyConfig(ProxyProgram kind, const std::string& address, int port, const std::string& dir,
                            const std::vector<int>& connectPorts) {
    std::string c;
    c += "User nobody\nGroup nogroup\n";
    c += "Port " + std::to_string(port) + "\n";
    c += "Listen " + address + "\n";
    c += "Bind " + address + "\n";
    c += "Timeout 30\n";
    c += "MaxClients 200\n";
    c += "LogFile \"" + dir + "/tinyproxy.log\"\n";
    c += "LogLevel Info\n";
    c += "PidFile \"" + dir + "/tinyproxy.pid\"\n";
    c += "Allow 127.0.0.0/8\n";
    c += "ViaProxyName \"vantor-lab\"\n";
    // The packaged configuration's CONNECT ports.
    c += "ConnectPort 443\nConnectPort 563\n";
    for (int connectPort : connectPorts) c += "ConnectPort " + std::to_string(connectPort) + "\n";
    if (kind == ProxyProgram::kTinyproxyNoVia) c += "DisableViaHeader Yes\n";
    return c;
}

// Dante in the foreground as an unprivileged user, with a private
// configuration: clients and targets on loopback only.
std::string DantedConfig(const std::string& address, int port, const std::string& dir) {
    std::string c;
    c += "logoutput: " + dir + "/danted.log\n";
    c += "internal: " + address + " port = " + std::to_string(port) + "\n";
    c += "external: " + address + "\n";
    c += "clientmethod: none\nsocksmethod: none\n";
    c += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n";
    c += "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }\n";
    return c;
}

// Writes the proxy's configuration into dir and gives its command line.
std::vector<std::string> Command(ProxyProgram kind, const std::string& address, int port, const std::string& dir,
                                 const std::vector<int>& connectPorts);

// Mode 0644 lets the unprivileged user the proxy runs as read the file, whatever the umask left.
void WriteText(const std::string& path, const std::string& text) {
    WriteWholeFile(path, text);
    chmod(path.c_str(), 0644);
}

// Microsocks takes everything on its command line, so no file is written for it. Every kind not
// named in the switch, here the three squid kinds, goes to the default branch.
std::vector<std::string> Command(ProxyProgram kind, const std::string& address, int port, const std::string& dir,
                                 const std::vector<int>& connectPorts) {
    const std::string portText = std::to_string(port);
    switch (kind) {
    case ProxyProgram::kTinyproxy:
    case ProxyProgram::kTinyproxyNoVia:
        WriteText(dir + "/tinyproxy.conf", TinyproxyConfig(kind, address, port, dir, connectPorts));
        return {kTinyproxy, "-d", "-c", dir + "/tinyproxy.conf"};
    case ProxyProgram::kDanted:
        WriteText(dir + "/danted.conf", DantedConfig(address, port, dir));
        return {kDanted, "-f", dir + "/danted.conf", "-p", dir + "/danted.pid", "-N", "1"};
    case ProxyProgram::kMicrosocks:
        return {kMicrosocks, "-i", address, "-p", portText, "-b", address};
    case ProxyProgram::kMicrosocksLogin:
        return {kMicrosocks, "-i", address, "-p", portText, "-b", address, "-u", "vantor", "-P", "secret"};
    default:
        WriteText(dir + "/squid.conf", SquidConfig(kind, address, port, dir, connectPorts));
        // A service name of its own: squids sharing the default one share
        // their shared-memory segments, and one started beside another
        // (tests run in parallel) fails on a segment that exists.
        return {kSquid, "-N", "-n", "vantor" + portText, "-f", dir + "/squid.conf"};
    }
}

}  // namespace

// Names used in diagnostics. A value outside the listed ones falls through the switch to "?".
const char* ProxyProgramName(ProxyProgram kind) {
    switch (kind) {
        case ProxyProgram::kSquid: return "squid";
        case ProxyProgram::kSquidForwardedForOff: return "squid forwarded_for off";
        case ProxyProgram::kSquidHidden: return "squid via off, forwarded_for delete";
        case ProxyProgram::kTinyproxy: return "tinyproxy";
        case ProxyProgram::kTinyproxyNoVia: return "tinyproxy DisableViaHeader";
        case ProxyProgram::kDanted: return "danted";
        case ProxyProgram::kMicrosocks: return "microsocks";
        case ProxyProgram::kMicrosocksLogin: return "microsocks with a login";
    }
    return "?";
}

bool HaveProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Binds with port zero so the kernel picks a port, reads it back with getsockname, then closes the
// socket. Returns 0 when bind fails, for example when address is not local. The port is only known
// to be free at that moment.
int FreePort(const std::string& address) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
        socklen_t len = sizeof where;
        getsockname(fd, reinterpret_cast<sockaddr*>(&where), &len);
        port = ntohs(where.sin_port);
    }
    close(fd);
    return port;
}

// A blocking connect whose socket is closed at once; true only when the handshake completes.
bool Accepts(const std::string& address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    close(fd);
    return ok;
}

// Forks the proxy at once without waiting for it; WaitReady tells when it listens. When fork
// fails, pid_ holds -1 and every later call returns early.
RealProxy::RealProxy(ProxyProgram kind, std::string address, const std::string& folder,
                     const std::vector<int>& connectPorts)
    : kind_(kind), address_(std::move(address)), folder_(folder) {
    std::filesystem::create_directories(folder_);
    // The proxies drop root for an unprivileged user that must write its logs here.
    chmod(folder_.c_str(), 0777);
    port_ = FreePort(address_);
    const std::vector<std::string> command = Command(kind_, address_, port_, folder_, connectPorts);
    // argv points into command, which stays alive in the child until execv copies it. Building
    // argv before the fork keeps allocation out of the child.
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::string output = folder_ + "/output.log";
    pid_ = fork();
    if (pid_ == 0) {
        // A process group of its own lets kill(-pid_) in SignalStop and Kill reach any processes
        // the proxy forks. PR_SET_PDEATHSIG kills the proxy when its parent dies without running
        // the destructor.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // stdout and stderr go to output.log. When that file cannot be opened, the child keeps the
        // test's own streams.
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // Dante and microsocks run as the unprivileged user from the start.
        const bool socks = kind_ == ProxyProgram::kDanted || kind_ == ProxyProgram::kMicrosocks ||
                           kind_ == ProxyProgram::kMicrosocksLogin;
        // The drop happens only when running as root, and only if the nobody account exists;
        // otherwise the proxy stays root. A failed drop exits with 126 and a failed exec with 127,
        // and WaitReady sees either as an early exit.
        if (socks && getuid() == 0) {
            if (passwd* nobody = getpwnam("nobody")) {
                if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(126);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
}

RealProxy::~RealProxy() { Stop(); }

// Polls every 50 ms. A child that has already exited is reaped here and pid_ is cleared, so the
// call fails at once instead of waiting out the timeout, and later Stop or Kill calls do nothing.
bool RealProxy::WaitReady(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (Accepts(address_, port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void RealProxy::SignalStop() {
    if (pid_ <= 0) return;
    // Signals the group and the process itself. The second call covers a child that has not yet
    // run setpgid.
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
}

void RealProxy::Stop() {
    if (pid_ <= 0) return;
    SignalStop();
    int status = 0;
    // 60 rounds of 50 ms give the proxy 3 seconds to exit after SIGTERM before Kill is used.
    for (int i = 0; i < 60; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Kill();
}

void RealProxy::Kill() {
    if (pid_ <= 0) return;
    int status = 0;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    // A blocking wait, so no zombie remains and pid_ can be cleared.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string RealProxy::LogText() const {
    std::string text = ReadWholeFile(folder_ + "/output.log");
    // Output comes first, then the three program logs in a fixed order, so a failure message shows
    // the proxy's own complaints whichever program ran.
    for (const char* log : {"/cache.log", "/tinyproxy.log", "/danted.log"}) text += ReadWholeFile(folder_ + log);
    return text;
}

ProxyFarm::ProxyFarm(const std::vector<ProxyProgram>& kinds, int firstHost, const std::vector<int>& connectPorts)
    : folder_("vantor-farm") {
    // The SOCKS servers start as the unprivileged user and read their
    // configuration from inside.
    chmod(folder_.Path().c_str(), 0711);
    int host = firstHost;
    // The third octet lies between 5 and 244 and comes from the pid. Pid 1000 gives 1000 % 240 =
    // 40, so the subnet is 127.0.45.x. With firstHost 2, three proxies get .2, .3 and .4, in
    // folders proxy2 to proxy4.
    std::string subnet = "127.0." + std::to_string(5 + getpid() % 240) + ".";
    for (ProxyProgram kind : kinds) {
        std::string address = subnet + std::to_string(host);
        proxies_.push_back(
            std::make_unique<RealProxy>(kind, address, folder_.File("proxy" + std::to_string(host)), connectPorts));
        ++host;
    }
}

ProxyFarm::~ProxyFarm() {
    // Every proxy gets SIGTERM first, so they all shut down together. Stop then waits on each in
    // turn, and one that ignores the signal costs its 3 seconds only after the others have had the
    // same time.
    for (auto& p : proxies_) p->SignalStop();
    for (auto& p : proxies_) p->Stop();
}

// Each proxy gets the full timeout in turn, so n proxies can take up to n times timeoutMs. The
// first proxy that exits or never listens ends the loop with false.
bool ProxyFarm::Start(int timeoutMs) {
    for (auto& p : proxies_) {
        if (!p->WaitReady(timeoutMs)) return false;
    }
    return true;
}

std::string ProxyFarm::Diagnostics() const {
    std::string text;
    for (const auto& p : proxies_) {
        text += std::string("== ") + ProxyProgramName(p->Kind()) + " at " + p->HostPort() + "\n" + p->LogText();
    }
    return text;
}
