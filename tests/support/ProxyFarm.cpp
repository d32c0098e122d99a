#include "support/ProxyFarm.h"

#include <arpa/inet.h>
#include <fcntl.h>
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

constexpr char kSquid[] = "/usr/sbin/squid";
constexpr char kTinyproxy[] = "/usr/bin/tinyproxy";

bool IsSquid(ProxyKind kind) {
    return kind == ProxyKind::kSquid || kind == ProxyKind::kSquidForwardedForOff || kind == ProxyKind::kSquidHidden;
}

std::string SquidConfig(ProxyKind kind, const std::string& address, int port, const std::string& dir,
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
    if (kind == ProxyKind::kSquidForwardedForOff) c += "forwarded_for off\n";
    if (kind == ProxyKind::kSquidHidden) c += "via off\nforwarded_for delete\n";
    return c;
}

std::string TinyproxyConfig(ProxyKind kind, const std::string& address, int port, const std::string& dir,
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
    if (kind == ProxyKind::kTinyproxyNoVia) c += "DisableViaHeader Yes\n";
    return c;
}

void WriteText(const std::string& path, const std::string& text) {
    WriteWholeFile(path, text);
    chmod(path.c_str(), 0644);
}

}  // namespace

const char* ProxyKindName(ProxyKind kind) {
    switch (kind) {
        case ProxyKind::kSquid: return "squid";
        case ProxyKind::kSquidForwardedForOff: return "squid forwarded_for off";
        case ProxyKind::kSquidHidden: return "squid via off, forwarded_for delete";
        case ProxyKind::kTinyproxy: return "tinyproxy";
        case ProxyKind::kTinyproxyNoVia: return "tinyproxy DisableViaHeader";
    }
    return "?";
}

bool HaveProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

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

RealProxy::RealProxy(ProxyKind kind, std::string address, const std::string& folder,
                     const std::vector<int>& connectPorts)
    : kind_(kind), address_(std::move(address)), folder_(folder) {
    std::filesystem::create_directories(folder_);
    // The proxies drop root for an unprivileged user that must write its logs here.
    chmod(folder_.c_str(), 0777);
    port_ = FreePort(address_);
    std::string config = folder_ + (IsSquid(kind_) ? "/squid.conf" : "/tinyproxy.conf");
    WriteText(config, IsSquid(kind_) ? SquidConfig(kind_, address_, port_, folder_, connectPorts)
                                     : TinyproxyConfig(kind_, address_, port_, folder_, connectPorts));
    std::string output = folder_ + "/output.log";
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (IsSquid(kind_)) {
            execl(kSquid, kSquid, "-N", "-f", config.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(kTinyproxy, kTinyproxy, "-d", "-c", config.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
}

RealProxy::~RealProxy() { Stop(); }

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
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
}

void RealProxy::Stop() {
    if (pid_ <= 0) return;
    SignalStop();
    int status = 0;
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
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string RealProxy::LogText() const {
    std::string text = ReadWholeFile(folder_ + "/output.log");
    text += ReadWholeFile(folder_ + (IsSquid(kind_) ? "/cache.log" : "/tinyproxy.log"));
    return text;
}

ProxyFarm::ProxyFarm(const std::vector<ProxyKind>& kinds, int firstHost, const std::vector<int>& connectPorts)
    : folder_("vantor-farm") {
    int host = firstHost;
    std::string subnet = "127.0." + std::to_string(5 + getpid() % 240) + ".";
    for (ProxyKind kind : kinds) {
        std::string address = subnet + std::to_string(host);
        proxies_.push_back(
            std::make_unique<RealProxy>(kind, address, folder_.File("proxy" + std::to_string(host)), connectPorts));
        ++host;
    }
}

ProxyFarm::~ProxyFarm() {
    for (auto& p : proxies_) p->SignalStop();
    for (auto& p : proxies_) p->Stop();
}

bool ProxyFarm::Start(int timeoutMs) {
    for (auto& p : proxies_) {
        if (!p->WaitReady(timeoutMs)) return false;
    }
    return true;
}

std::string ProxyFarm::Diagnostics() const {
    std::string text;
    for (const auto& p : proxies_) {
        text += std::string("== ") + ProxyKindName(p->Kind()) + " at " + p->HostPort() + "\n" + p->LogText();
    }
    return text;
}
