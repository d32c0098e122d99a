// Client CPU time per probe (speed probe + anonymity probe with the judge
// parse) through fast local proxies: the lab answering as a proxy, and real
// squid / tinyproxy when installed.  Only the probing thread's CPU time is
// counted, so the servers' work stays out of the figure.
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>

#include "probes/RecordProbe.h"
#include "support/LabServer.h"
#include "support/ProxyFarm.h"

namespace {

double ThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

double WallMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Returns the client CPU per probe in microseconds.
double Measure(const char* name, const ProxyEndpoint& proxy, const LabServer& lab, int rounds) {
    std::vector<CProxyRecord*> queue, view;
    std::atomic<int> working{0}, anonymous{0};
    RunShared shared(queue, view, working, anonymous);
    shared.settings.Timeout = 5;
    shared.settings.ProxyJudge = lab.Url("/azenv.php");
    shared.judgeHost = lab.HostPort();
    shared.speedUrl = lab.Url("/speed.html");
    shared.speedHost = lab.HostPort();
    shared.speedKeyword = lab.SpeedKeyword();
    shared.judge = JudgeState{"10.9.9.9", 0};
    CRecordProbe worker(shared);
    worker.SetAddress(proxy);
    EventLoop loop;

    for (int i = 0; i < 20; ++i) {  // warm-up: caches, connection tables
        loop.RunToEnd(worker.SpeedProbe());
        loop.RunToEnd(worker.AnonymityProbe());
    }
    int failures = 0;
    double cpu0 = ThreadCpuMicros(), wall0 = WallMicros();
    for (int i = 0; i < rounds; ++i) {
        if (loop.RunToEnd(worker.SpeedProbe()) < 0) ++failures;
        if (loop.RunToEnd(worker.AnonymityProbe()) < 1) ++failures;
    }
    double cpu = (ThreadCpuMicros() - cpu0) / rounds;
    double wall = (WallMicros() - wall0) / rounds;
    std::printf("%-36s %6d probes  client CPU %7.1f us/probe  wall %8.1f us/probe  failures %d\n", name, rounds,
                cpu, wall, failures);
    return cpu;
}

}  // namespace

int main() {
    LabServer lab("127.0.0.9");
    if (!lab.Start()) {
        std::fprintf(stderr, "cannot start the lab server\n");
        return 1;
    }
    std::printf("one probe = speed probe + anonymity probe (judge parse and decide included); target <= 100 us CPU\n");
    Measure("lab server answering as a proxy", lab.HostPort(), lab, 2000);

    if (HaveProgram("/usr/sbin/squid") && HaveProgram("/usr/bin/tinyproxy")) {
        ProxyFarm farm({ProxyProgram::kSquidHidden, ProxyProgram::kTinyproxyNoVia}, 40);
        if (farm.Start()) {
            Measure("squid (via off, forwarded_for delete)", farm.At(0).HostPort(), lab, 500);
            Measure("tinyproxy (DisableViaHeader)", farm.At(1).HostPort(), lab, 500);
        } else {
            std::printf("real proxies did not start:\n%s\n", farm.Diagnostics().c_str());
        }
    }

    // The same probe through a SOCKS5 proxy (handshake, then the request
    // through the tunnel) beside an HTTP proxy, in one run.
    if (HaveProgram("/usr/sbin/squid") && HaveProgram("/usr/bin/microsocks") && HaveProgram("/usr/sbin/danted")) {
        ProxyFarm farm({ProxyProgram::kSquidHidden, ProxyProgram::kMicrosocks, ProxyProgram::kDanted}, 45);
        if (farm.Start()) {
            std::printf("\nSOCKS5 beside HTTP (target: SOCKS5 <= 1.2 x HTTP)\n");
            const double http = Measure("HTTP: squid", farm.At(0).HostPort(), lab, 500);
            const double micro = Measure("SOCKS5: microsocks", {farm.At(1).HostPort(), ProxyKind::kSocks5}, lab, 500);
            const double dante = Measure("SOCKS5: danted", {farm.At(2).HostPort(), ProxyKind::kSocks5}, lab, 500);
            std::printf("SOCKS5 / HTTP client CPU: microsocks %.2f x, danted %.2f x\n", micro / http, dante / http);
        } else {
            std::printf("SOCKS proxies did not start:\n%s\n", farm.Diagnostics().c_str());
        }
    }
    return 0;
}
