// How late the window's event loop runs during a test run of 1,000 proxies
// on a loopback farm (every 20th answers, the next refuses, the rest stay
// silent), MaxThread 200, Timeout 2: a 10 ms timer notes how far each tick
// comes after its due time while the run is busy.  Row redraws queued by the
// workers and the log lines all pass through that same loop.

#include <algorithm>
#include <map>
#include <string>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <atomic>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "Lateness.h"
#include "common/CommandIds.h"
#include "model/ListModel.h"
#include "probes/TestRun.h"
#include "support/LabServer.h"
#include "ui/UiTestEnv.h"
#include "ui/list/QuickList.h"

namespace {

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Notes the CPU time of the longest single event the window thread handled:
// the longest the window itself kept its loop from running, whatever the
// machine's scheduling added.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const double start = ThreadCpuMs();
            const bool handled = QApplication::notify(receiver, event);
            if (measuring && event->type() == QEvent::Paint) {
                double& total = paintMs[receiver->metaObject()->className()];
                total += ThreadCpuMs() - start;
            }
            --depth_;
            return handled;
        }
        const double start = ThreadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        const double spent = ThreadCpuMs() - start;
        if (measuring && spent > 10.0) ++eventsOver10Ms;
        if (measuring && spent > longestEventMs) {
            longestEventMs = spent;
            longestEventWhat = std::string(receiver->metaObject()->className()) + " event " +
                               std::to_string(int(event->type()));
        }
        --depth_;
        return handled;
    }
    bool measuring = false;
    double longestEventMs = 0;
    int eventsOver10Ms = 0;
    std::map<std::string, double> paintMs;  // CPU time spent painting, by widget class
    std::string longestEventWhat;

private:
    int depth_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TimedApplication app(argc, argv);
    constexpr int kProxies = 1000;

    LabServer lab;
    if (!lab.Start()) {
        std::printf("lab server did not start\n");
        return 1;
    }
    std::vector<std::unique_ptr<RefusingPort>> refusing;
    std::string text;
    for (int i = 0; i < kProxies; ++i) {
        int port;
        if (i % 20 == 0) {
            port = lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kPages);
        } else if (i % 20 == 1) {
            refusing.push_back(std::make_unique<RefusingPort>(lab.Address()));
            port = refusing.back()->Port();
        } else {
            port = lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kSilent);
        }
        text += lab.Address() + ":" + std::to_string(port) + "\r\n";
    }

    UiTestEnv env;
    env.settings.ProxyJudge = lab.Url("/azenv.php");
    env.settings.VendorSite = lab.HostPort();
    env.settings.MaxThread = 200;
    env.settings.Timeout = 2;
    env.settings.RetryTimes = 0;
    env.settings.CheckSystem = 1;
    env.WriteSettings();
    CMainFrame frame(env.Options());
    frame.show();
    QApplication::processEvents();
    frame.Model()->Paste(text);

    int redraws = 0;
    QObject::connect(frame.ListView()->ProxyModel(), &QAbstractItemModel::dataChanged, [&] { ++redraws; });

    bench::EventLoopLateness probe;
    bench::MachineLateness machine;

    const double cpuAtStart = ThreadCpuMs();
    app.measuring = true;
    QElapsedTimer run;
    run.start();
    frame.OnCommand(ID_TEST_ALL);
    probe.Start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (frame.Busy().load() == 0 && run.elapsed() > 500) app.quit();
    });
    watch.start(50);
    app.exec();
    const double windowCpu = ThreadCpuMs() - cpuAtStart;
    app.measuring = false;
    probe.Stop();
    machine.Stop();

    const bench::LatenessFigures lateness = probe.Figures();
    double sum = 0;
    for (double l : lateness.sorted) sum += l;
    std::printf("run of %d proxies, MaxThread 200, Timeout 2s: %.1f s, %d row redraws, working %d\n", kProxies,
                run.elapsed() / 1000.0, redraws, frame.List().working.load());
    std::printf("event loop lateness over %zu ticks of 10 ms: mean %.2f ms, p99 %.2f ms, worst %.2f ms (target < 50 ms)\n",
                lateness.sorted.size(), sum / lateness.sorted.size(), lateness.Quantile(0.99), lateness.Worst());
    std::printf("window thread busy for %.0f ms of CPU during the run (%.1f%% of its wall time); "
                "longest single event %.2f ms of CPU (%s), %d events over 10 ms\n",
                windowCpu, 100.0 * windowCpu / run.elapsed(), app.longestEventMs, app.longestEventWhat.c_str(),
                app.eventsOver10Ms);
    for (const auto& [name, ms] : app.paintMs) std::printf("  painting %s: %.0f ms of CPU\n", name.c_str(), ms);
    const bench::LatenessFigures control = machine.Figures();
    std::printf("the machine's own wake-up lateness (plain thread, 10 ms sleeps): p99 %.2f ms, worst %.2f ms\n",
                control.Quantile(0.99), control.Worst());
    std::vector<std::pair<double, double>> worstTicks = probe.Ticks();  // lateness, seconds into the run
    std::sort(worstTicks.rbegin(), worstTicks.rend());
    for (size_t i = 0; i < std::min<size_t>(3, worstTicks.size()); ++i)
        std::printf("  late tick: %.1f ms at %.2f s into the run\n", worstTicks[i].first, worstTicks[i].second);
    frame.close();
    return 0;
}
