// A thousand proxies at once against a farm of local listeners: every
// descriptor must work (no select() limit), memory must stay small, and the
// wall time should come close to what the time limits allow.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildLab.h"
#include "support/LabServer.h"
#include "support/WorkerBatch.h"

namespace {

// With the i % 4 split below, the 1000 records give 250 of each port choice: 500 answering, 250
// silent and 250 refused.
constexpr int kWorkers = 1000;
constexpr int kTimeoutSeconds = 2;

}  // namespace

int main() {
    // The soft descriptor limit is raised to the hard one, because the 1100 ballast duplicates
    // alone pass 1024; the second getrlimit reads back the limit actually in force, since
    // setrlimit's result is not checked.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);

    // The listeners run in a child process so the figures below are the client's alone.
    std::vector<int> farmPorts;
    int keepAlive = -1;
    // The callback runs on the child's lab and returns its ports in a fixed order: the lab's own
    // answering port first, then a silent listener on a system-chosen port (0).
    pid_t farm = StartLabInChild("127.0.0.9", [](LabServer& lab) {
        return std::vector<int>{lab.Port(), lab.AddListener("127.0.0.9", 0, LabServer::Behaviour::kSilent)};
    }, farmPorts, keepAlive);
    // A failed start shows as a negative pid, a wrong count of ports or a zero port.
    if (farm < 0 || farmPorts.size() != 2 || farmPorts[0] == 0 || farmPorts[1] == 0) {
        std::fprintf(stderr, "cannot start the listener farm\n");
        return 1;
    }
    RefusingPort refusing("127.0.0.9");
    // Descriptors above 1024 prove that nothing here depends on select().
    std::vector<int> ballast;
    // dup returns the lowest free descriptor, so after 1100 duplicates every probe socket opened
    // later gets a number above them.
    for (int i = 0; i < 1100; ++i) ballast.push_back(dup(0));

    // Half of the proxies answer, a quarter never answer, a quarter refuse.
    std::vector<std::unique_ptr<CProxyRecord>> records;
    std::vector<CProxyRecord*> view;
    for (int i = 0; i < kWorkers; ++i) {
        auto r = std::make_unique<CProxyRecord>();
        r->SetIp("127.0.0.9");
        // i % 4 picks the target: 1 is the silent listener, 2 the refusing port, 0 and 3 the
        // answering lab; for example i = 5 is silent and i = 7 answers.
        int port = i % 4 == 1 ? farmPorts[1] : i % 4 == 2 ? refusing.Port() : farmPorts[0];
        r->SetPort(std::to_string(port));
        r->index = static_cast<uint32_t>(i);
        view.push_back(r.get());
        records.push_back(std::move(r));
    }
    // The queue starts with every record in index order, as the same pointers as view; records
    // owns them and keeps them alive past the run.
    std::vector<CProxyRecord*> queue = view;
    std::atomic<int> working{0}, anonymous{0};
    RunShared shared(queue, view, working, anonymous);
    shared.settings.Timeout = kTimeoutSeconds;
    std::string lab = "127.0.0.9:" + std::to_string(farmPorts[0]);
    shared.settings.ProxyJudge = "http://" + lab + "/azenv.php";
    shared.judgeHost = lab;
    shared.speedUrl = "http://" + lab + "/speed.html";
    shared.speedHost = lab;
    shared.speedKeyword = LabServer::kDefaultSpeedKeyword;
    shared.judge = JudgeState{"10.9.9.9", 0};

    // The wall time covers only the pass itself, not setup or the tally below.
    auto started = std::chrono::steady_clock::now();
    RunPassAtOnce(shared, kWorkers);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int answered = 0, silentOk = 0, refusedOk = 0, wrong = 0;
    for (int i = 0; i < kWorkers; ++i) {
        const CProxyRecord& r = *records[static_cast<std::size_t>(i)];
        bool ok;
        // Answering proxies must give a latency of zero or more and anonymity level 1; silent and
        // refused ones must leave both fields at -1.
        if (i % 4 == 0 || i % 4 == 3) {
            ok = r.latency >= 0 && r.anonymity == 1;
            answered += ok;
        } else {
            ok = r.latency == -1 && r.anonymity == -1;
            (i % 4 == 1 ? silentOk : refusedOk) += ok;
        }
        wrong += !ok;
    }

    rusage usage{};
    // RUSAGE_SELF covers this process only, not the child running the listeners; on Linux
    // ru_maxrss is in kilobytes, hence the division by 1024 for MB.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("proxies tested at once: %d on %d event loop threads, descriptor limit %llu, ballast descriptors %zu\n",
                kWorkers, ProbeEngine::LoopCount(kWorkers), static_cast<unsigned long long>(files.rlim_cur),
                ballast.size());
    std::printf("results: %d answered with a level, %d silent -> -1, %d refused -> -1, %d wrong\n", answered,
                silentOk, refusedOk, wrong);
    std::printf("wall time %.2f s; ideal %d s (one Timeout wait for every silent proxy, all in parallel)\n", wall,
                kTimeoutSeconds);
    std::printf("max RSS %.1f MB (limit 300 MB)\n", usage.ru_maxrss / 1024.0);
    std::printf("CPU: user %.2f s, system %.2f s\n", usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
                usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);

    // The exit status is 0 only if no record came out wrong.
    for (int fd : ballast) close(fd);
    StopLabInChild(farm, keepAlive);
    return wrong == 0 ? 0 : 1;
}
