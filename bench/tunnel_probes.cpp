// The https and e-mail probes: client CPU per probe through real local
// proxies (squid and tinyproxy allowing CONNECT to the lab's TLS page and
// mail greeting), then 1,000 proxies at once with every test item on
// against a farm of local listeners, for memory and descriptors.  Only the
// probing threads' CPU time is counted, so the servers' work stays out.
// The lab's certificate comes from a test authority trusted through
// SSL_CERT_FILE, as in the tests.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "probes/EmailProbe.h"
#include "probes/HttpsProbe.h"
#include "probes/RecordProbe.h"
#include "probes/ProbeTestSupport.h"
#include "support/ChildLab.h"
#include "support/LabServer.h"
#include "support/ProxyFarm.h"
#include "support/TestCa.h"
#include "support/WorkerBatch.h"

namespace {

// Every listener, proxy and target in this file sits on this loopback address.
constexpr char kLab[] = "127.0.0.9";
constexpr int kWorkers = 1000;
constexpr int kTimeoutSeconds = 2;

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so servers in other threads or processes
// stay out; seconds and nanoseconds are both turned into microseconds.
double ThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Counts the entries of /proc/self/fd. If opendir fails, the count is 0 and the result is -3,
// which stays constant, so a before-and-after comparison still holds.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count - 3;  // ".", ".." and the folder's own descriptor
}

std::string At(int port) { return std::string(kLab) + ":" + std::to_string(port); }

void MeasureCpu(const char* name, const std::string& address, const HttpsTarget& https, const MailTarget& mail,
                const TlsClientContext* tls, int rounds) {
    // One socket and one loop are reused across every round; the 20 warm-up rounds are left out of
    // the figures.
    ProxyEndpoint proxy(address);
    ProbeSocket socket;
    EventLoop loop;
    for (int i = 0; i < 20; ++i) {  // warm-up
        loop.RunToEnd(RunHttpsProbe(socket, proxy, https, tls, 5));
        loop.RunToEnd(RunEmailProbe(socket, proxy, mail, 5));
    }
    int failures = 0;
    double cpu0 = ThreadCpuMicros();
    // Only a result of 1 counts as success; failures of both probes add into one count.
    for (int i = 0; i < rounds; ++i) failures += loop.RunToEnd(RunHttpsProbe(socket, proxy, https, tls, 5)) != 1;
    // This is the average per probe; for example 500 rounds using 750000 us in total give 1500 us.
    double httpsCpu = (ThreadCpuMicros() - cpu0) / rounds;
    cpu0 = ThreadCpuMicros();
    for (int i = 0; i < rounds; ++i) failures += loop.RunToEnd(RunEmailProbe(socket, proxy, mail, 5)) != 1;
    double mailCpu = (ThreadCpuMicros() - cpu0) / rounds;
    std::printf("%-12s %5d rounds  https probe %7.1f us CPU (target <= 1500)  e-mail probe %6.1f us CPU "
                "(target <= 100)  failures %d\n",
                name, rounds, httpsCpu, mailCpu, failures);
}

// Returns the exit status for main: 0 when the descriptor count is unchanged by the run, 1
// otherwise or when the farm fails to start.
int ThousandWorkers(const TestCa::Issued& site, const TestCa::Issued& forged) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    // At least one descriptor per worker is needed at once, so the soft limit is raised to the
    // hard one.
    setrlimit(RLIMIT_NOFILE, &files);
    // The farm runs in a child process so the memory and descriptor figures
    // are the client's alone.  "tunnel" grants CONNECT and answers with a
    // certificate that verifies for the target, as a tunnel to it would;
    // "forged" intercepts with a certificate of another authority.
    std::vector<int> farmPorts;
    int keepAlive = -1;
    pid_t farm = StartLabInChild(kLab, [&](LabServer& lab) {
        // The returned order must match the struct below: tls, smtp, tunnel, forged, silent.
        return std::vector<int>{lab.AddTlsListener(kLab, 0, site.certFile, site.keyFile),
                                lab.AddListener(kLab, 0, LabServer::Behaviour::kSmtp),
                                lab.AddInterceptingProxy(kLab, 0, site.certFile, site.keyFile),
                                lab.AddInterceptingProxy(kLab, 0, forged.certFile, forged.keyFile),
                                lab.AddListener(kLab, 0, LabServer::Behaviour::kSilent)};
    }, farmPorts, keepAlive);
    struct {
        int tls, smtp, tunnel, forged, silent;
    } ports{};
    // Ports are copied only when exactly five came back; otherwise they stay zero and the check
    // below fails.
    if (farmPorts.size() == 5) ports = {farmPorts[0], farmPorts[1], farmPorts[2], farmPorts[3], farmPorts[4]};
    if (farm < 0 || !ports.tls || !ports.smtp || !ports.tunnel || !ports.forged || !ports.silent) {
        std::fprintf(stderr, "cannot start the listener farm\n");
        return 1;
    }
    RefusingPort refusing(kLab);
    // This is counted after the child farm and the refusing port exist, so both counts include
    // them and only descriptors left by the pass show as a difference.
    const int descriptorsBefore = OpenDescriptors();
    {
        // A quarter each: a tunnel that passes, an interceptor, a silent
        // proxy, a refused connection.
        const int kinds[] = {ports.tunnel, ports.forged, ports.silent, refusing.Port()};
        std::vector<std::string> addresses;
        // kinds[i % 4] assigns the proxy: i = 0 tunnel, 1 forged, 2 silent, 3 refused, so each
        // kind gets 250 of the 1000.
        for (int i = 0; i < kWorkers; ++i) addresses.push_back(At(kinds[i % 4]));
        // The pass lives in this block so its records and sockets are destroyed before
        // descriptorsAfter is counted.
        ProbePass pass(addresses);
        RunShared& shared = *pass.shared;
        shared.settings.Timeout = kTimeoutSeconds;
        shared.settings.TestSSL = 1;
        shared.settings.TestEmail = 1;
        shared.settings.ProxyJudge = "http://" + At(ports.tunnel) + "/azenv.php";
        shared.judgeHost = At(ports.tunnel);
        shared.speedUrl = "http://" + At(ports.tunnel) + "/speed.html";
        shared.speedHost = At(ports.tunnel);
        shared.speedKeyword = LabServer::kDefaultSpeedKeyword;
        shared.judge = JudgeState{"10.9.9.9", 0};
        // The parse results are not checked here; the same calls succeeded in main for the lab's
        // own ports.
        ParseHttpsUrl("https://" + At(ports.tls) + "/tls.html", shared.httpsTarget);
        shared.httpsTarget.keyword = LabServer::kTlsKeyword;
        ParseMailHost(At(ports.smtp), shared.mailTarget);
        // SSL_CERT_FILE was set in main to the trusted authority only, so the site's certificate
        // verifies and the middlebox's does not.
        shared.tls = TlsClientContext::FromSystemStore();

        auto started = std::chrono::steady_clock::now();
        RunPassAtOnce(shared, kWorkers);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        int expected[4] = {0, 0, 0, 0};
        const int wanted[4] = {kHttpsYes, kHttpsIntercepted, kFailed, kHttpsNo};
        // Each record is scored against its kind's wanted result; for example record 6 (6 % 4 = 2,
        // silent) counts only if its https field is kFailed.
        for (int i = 0; i < kWorkers; ++i) expected[i % 4] += pass.records[static_cast<std::size_t>(i)]->https == wanted[i % 4];
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%d proxies at once, every item on: https as expected: tunnel %d/250, "
                    "intercepted %d/250, silent -1 %d/250, refused 0 %d/250\n",
                    kWorkers, expected[0], expected[1], expected[2], expected[3]);
        std::printf("wall time %.2f s; max RSS %.1f MB (limit 300 MB); CPU user %.2f s, system %.2f s\n", wall,
                    usage.ru_maxrss / 1024.0, usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
                    usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    }
    const int descriptorsAfter = OpenDescriptors();
    // Equal counts before and after are reported as no leak; any difference, up or down, is
    // reported as a leak.
    std::printf("open descriptors before the run %d, after it %d (%s)\n", descriptorsBefore, descriptorsAfter,
                descriptorsAfter == descriptorsBefore ? "no leak" : "LEAK");
    StopLabInChild(farm, keepAlive);
    return descriptorsAfter == descriptorsBefore ? 0 : 1;
}

}  // namespace

int main() {
    // With SIGPIPE ignored, writing to a socket the peer has closed returns an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    TestCa trusted("Vantor bench authority");
    TestCa middlebox("Bench middlebox");
    if (!trusted.Ok() || !middlebox.Ok()) {
        std::fprintf(stderr, "cannot make the test certificates\n");
        return 1;
    }
    // Only the first authority is trusted; both authorities issue certificates for kLab, so the
    // forged one names the right host but fails verification.
    trusted.TrustThroughEnvironment();
    const TestCa::Issued site = trusted.Issue({kLab});
    const TestCa::Issued forged = middlebox.Issue({kLab});

    {
        LabServer lab(kLab);
        // tlsPort is 0 when the lab fails to start; the check below catches that, along with a
        // zero smtpPort or a missing TLS context.
        const int tlsPort = lab.Start() ? lab.AddTlsListener(kLab, 0, site.certFile, site.keyFile) : 0;
        const int smtpPort = lab.AddListener(kLab, 0, LabServer::Behaviour::kSmtp);
        HttpsTarget https;
        MailTarget mail;
        const auto tls = TlsClientContext::FromSystemStore();
        if (!tlsPort || !smtpPort || !tls || !ParseHttpsUrl("https://" + At(tlsPort) + "/tls.html", https) ||
            !ParseMailHost(At(smtpPort), mail)) {
            std::fprintf(stderr, "cannot start the lab's TLS and mail endpoints\n");
            return 1;
        }
        https.keyword = LabServer::kTlsKeyword;
        std::printf("one https probe = CONNECT + TLS handshake with verification + request + keyword\n");
        if (HaveProgram("/usr/sbin/squid") && HaveProgram("/usr/bin/tinyproxy")) {
            // The lab's TLS and mail ports are handed to the farm together with its two proxy
            // programs.
            ProxyFarm farm({ProxyProgram::kSquidHidden, ProxyProgram::kTinyproxyNoVia}, 90, {tlsPort, smtpPort});
            if (farm.Start()) {
                MeasureCpu("squid", farm.At(0).HostPort(), https, mail, tls.get(), 500);
                MeasureCpu("tinyproxy", farm.At(1).HostPort(), https, mail, tls.get(), 500);
            } else {
                std::printf("real proxies did not start:\n%s\n", farm.Diagnostics().c_str());
            }
        } else {
            std::printf("squid or tinyproxy is not installed: no CPU figures\n");
        }
    }
    // The lab's block has ended by here, so its listeners are gone before the thousand-worker run,
    // which starts a farm of its own.
    return ThousandWorkers(site, forged);
}
