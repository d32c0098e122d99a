// "vantor check" on a farm of 5,000 local proxies (half accept and never
// answer, the rest answer after 20 ms), 200 workers, a 2 s time limit and
// no gap between worker starts, beside curl --parallel --parallel-immediate
// --parallel-max 200 fetching the judge page through the same proxies in the
// same run.  Prints wall time, client CPU per proxy and peak memory of each.
// With the argument "socks5" the answering proxies are SOCKS5 proxies (no
// login), and curl goes through them as -x socks5:// (--socks5) does.  A
// second argument sets the number of proxies for a quick look.

#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/VantorProcess.h"
#include "platform/Paths.h"
#include "settings/Settings.h"
#include "support/LabServer.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
int kProxies = 5000;  // a second argument sets a smaller farm for a quick look
constexpr int kWorkers = 200;
constexpr auto kAnswerDelay = std::chrono::milliseconds(20);
constexpr char kFarmAddress[] = "127.0.0.77";

int Listen(int backlog, int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, kFarmAddress, &a.sin_addr);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("farm listener");
        std::exit(1);
    }
    port = ntohs(a.sin_port);
    return fd;
}

// The answering half: every request is answered 20 ms after its head came
// in, with the lab's judge page or its speed page, then the connection ends.
// The silent half are listeners nobody accepts from: the system completes
// each connection, and no answer ever comes.
class Farm {
public:
    Farm(const LabServer& lab, bool socks5) : socks5_(socks5) {
        LabRequest judge;
        judge.path = "/azenv.php";
        judge.peerAddress = kFarmAddress;
        judgeReply_ = Reply(lab.Answer(judge));
        LabRequest speed;
        speed.path = "/speed.html";
        speedReply_ = Reply(lab.Answer(speed));
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        for (int i = 0; i < kProxies; ++i) {
            int port = 0;
            const bool answers = i % 2 == 0;
            const int fd = Listen(answers ? 64 : 4, port);
            addresses.push_back(std::string(kFarmAddress) + ":" + std::to_string(port));
            if (answers) {
                listeners_.insert(fd);
                epoll_event ev{EPOLLIN, {.fd = fd}};
                epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
            }
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~Farm() {
        stop_ = true;
        thread_.join();
    }

    std::vector<std::string> addresses;

private:
    static std::string Reply(const LabReply& r) {
        return "HTTP/1.0 200 OK\r\nContent-Type: " + r.contentType + "\r\nContent-Length: " +
               std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
    }

    void Serve() {
        struct Pending {
            std::string head;
            Clock::time_point due{};
            bool judge = false;
            int socksStage = 0;  // 0 greeting, 1 request, 2 the tunnel's request
        };
        std::map<int, Pending> connections;
        epoll_event events[256];
        while (!stop_) {
            const int n = epoll_wait(epoll_, events, 256, 2);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (listeners_.count(fd)) {
                    for (int c; (c = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                        epoll_event ev{EPOLLIN, {.fd = c}};
                        epoll_ctl(epoll_, EPOLL_CTL_ADD, c, &ev);
                        connections[c];
                    }
                    continue;
                }
                Pending& p = connections[fd];
                char buffer[4096];
                const ssize_t got = read(fd, buffer, sizeof buffer);
                if (got <= 0) {
                    close(fd);
                    connections.erase(fd);
                    continue;
                }
                p.head.append(buffer, static_cast<size_t>(got));
                if (socks5_ && !SocksStep(fd, p.head, p.socksStage)) continue;
                if (p.due == Clock::time_point{} && p.head.find("\r\n\r\n") != std::string::npos) {
                    p.due = Clock::now() + kAnswerDelay;
                    p.judge = p.head.find("/azenv.php") != std::string::npos;
                }
            }
            const auto now = Clock::now();
            for (auto it = connections.begin(); it != connections.end();) {
                if (it->second.due != Clock::time_point{} && it->second.due <= now) {
                    const std::string& reply = it->second.judge ? judgeReply_ : speedReply_;
                    (void)!write(it->first, reply.data(), reply.size());
                    close(it->first);
                    it = connections.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& [fd, p] : connections) close(fd);
    }

    // Answers the SOCKS5 greeting and CONNECT request at the front of head
    // as they complete; true once the tunnel stands and head holds what
    // came through it.
    static bool SocksStep(int fd, std::string& head, int& stage) {
        if (stage == 0 && head.size() >= 2 && head.size() >= 2u + static_cast<unsigned char>(head[1])) {
            (void)!write(fd, "\x05\x00", 2);
            head.erase(0, 2u + static_cast<unsigned char>(head[1]));
            stage = 1;
        }
        if (stage == 1 && head.size() >= 5) {
            const unsigned char type = static_cast<unsigned char>(head[3]);
            const size_t length = type == 1 ? 10 : type == 4 ? 22 : 7u + static_cast<unsigned char>(head[4]);
            if (head.size() < length) return false;
            (void)!write(fd, "\x05\x00\x00\x01\x7f\x00\x00\x4d\x00\x50", 10);
            head.erase(0, length);
            stage = 2;
        }
        return stage == 2;
    }

    bool socks5_;
    int epoll_ = -1;
    std::set<int> listeners_;
    std::string judgeReply_, speedReply_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Measured {
    double wallS = 0, cpuS = 0, maxRssMb = 0;
    int status = -1;
};

// Runs a program with standard output thrown away and standard error in
// errPath, and measures it.
Measured Run(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& errPath) {
    Measured m;
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (!freopen("/dev/null", "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(126);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.wallS = std::chrono::duration<double>(Clock::now() - start).count();
    m.cpuS = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    m.maxRssMb = usage.ru_maxrss / 1024.0;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

void Print(const char* who, const Measured& m, const std::string& errPath) {
    std::printf("%-56s wall %6.2f s   cpu %6.2f s = %7.1f us/proxy   peak memory %6.1f MB   exit %d\n", who, m.wallS,
                m.cpuS, m.cpuS * 1e6 / kProxies, m.maxRssMb, m.status);
    // The last line the program wrote to standard error.
    std::string err;
    if (FILE* f = std::fopen(errPath.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) err.append(buffer, n);
        std::fclose(f);
    }
    int failures = 0;
    for (size_t at = err.find("curl: ("); at != std::string::npos; at = err.find("curl: (", at + 1)) ++failures;
    if (failures > 0) {
        const size_t last = err.rfind("curl: (");
        std::printf("%58s%d transfers failed, the last one: %s\n", "", failures,
                    err.substr(last, err.find('\n', last) - last).c_str());
        return;
    }
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    const size_t cut = err.find_last_of("\r\n");
    if (!err.empty()) std::printf("%58s%s\n", "", err.substr(cut == std::string::npos ? 0 : cut + 1).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const bool socks5 = argc > 1 && std::string(argv[1]) == "socks5";
    if (argc > 2) kProxies = std::max(2, std::atoi(argv[2]));
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < kProxies + 2000) {
        std::printf("needs %d open files, the limit is %llu\n", kProxies + 2000,
                    static_cast<unsigned long long>(files.rlim_cur));
        return 1;
    }
    LabServer lab;
    if (!lab.Start()) return 1;
    Farm farm(lab, socks5);
    TempDir home("vantor-check-bench");

    std::string list;
    std::string curlConfig;
    for (const std::string& address : farm.addresses) {
        list += (socks5 ? "socks5://" : "") + address + "\n";
        // "next" separates the transfers; one after the last would be empty.
        if (!curlConfig.empty()) curlConfig += "next\n";
        curlConfig += "url = \"" + lab.Url("/azenv.php") + "\"\nproxy = \"" + (socks5 ? "socks5://" : "http://") + address +
                      "\"\nmax-time = 2\noutput = \"/dev/null\"\n";
    }
    const std::string listPath = home.File("farm.txt");
    const std::string curlPath = home.File("curl.cfg");
    FILE* f = std::fopen(listPath.c_str(), "w");
    std::fwrite(list.data(), 1, list.size(), f);
    std::fclose(f);
    f = std::fopen(curlPath.c_str(), "w");
    std::fwrite(curlConfig.data(), 1, curlConfig.size(), f);
    std::fclose(f);

    if (!WriteLabSettings(lab, home.Path())) return 1;

    const std::string vantor = ProgramFolder() + "/vantor";
    std::printf("farm: %d %s proxies on %s (every other one silent, the rest answer after %lld ms), %d at once, 2 s limit\n",
                kProxies, socks5 ? "SOCKS5" : "HTTP", kFarmAddress, static_cast<long long>(kAnswerDelay.count()), kWorkers);
    const Measured check = Run({vantor, "check", "--threads", "200", "--timeout", "2", "--worker-gap", "0",
                                "--retries", "0", "--items", "speed,anonymity", "--format", "json", listPath},
                               {"XDG_DATA_HOME=" + home.Path() + "/data", "HOME=" + home.Path(), "DISPLAY="},
                               home.File("check.err"));
    // curl's exit status is that of its last failed transfer (28: time limit).
    // --parallel alone makes each transfer wait for a connection to the same
    // host to show whether it multiplexes (PIPEWAIT).  Through an HTTP proxy
    // curl files a connection under the proxy's address, but through a SOCKS
    // proxy under the target's, so every transfer of the farm would queue
    // behind one pending connection, silent proxies included, and run out of
    // its 2 s waiting.  Nothing here multiplexes: every transfer connects at once.
    const Measured curl = Run({"curl", "--silent", "--show-error", "--parallel", "--parallel-immediate",
                               "--parallel-max", "200", "-K", curlPath},
                              {}, home.File("curl.err"));
    Print("vantor check (speed + judge probe)", check, home.File("check.err"));
    Print(socks5 ? "curl -Z --parallel-immediate -x socks5:// (judge only)" : "curl -Z --parallel-immediate (judge only)", curl,
          home.File("curl.err"));
    std::printf("vantor/curl: wall %.2fx (target <= 1.1x), cpu per proxy %.2fx (target <= 0.3x); memory target < 100 MB\n",
                check.wallS / curl.wallS, check.cpuS / curl.cpuS);
    return 0;
}
