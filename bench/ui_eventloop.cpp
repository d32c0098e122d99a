// How late the window's event loop runs during a test run of 1,000 proxies
// on a loopback farm (every 20th answers, the next refuses, the rest stay
// silent), MaxThread 200, Timeout 2: a 10 ms timer notes how far each tick
// comes after its due time while the run is busy.  Row redraws queued by the
// workers and the log lines all pass through that same loop.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "EventLoopWatch.h"
#include "common/CommandIds.h"
#include "model/ListModel.h"
#include "probes/TestRun.h"
#include "support/LabServer.h"
#include "ui/UiTestEnv.h"
#include "ui/list/QuickList.h"

int main(int argc, char** argv) {
    // The offscreen platform is forced only when QT_QPA_PLATFORM is unset, so a caller can still
    // choose another platform.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The application's measuring flag is switched on just before the run and off after exec
    // returns; the longest-event, events-over-10-ms and painting figures printed at the end are
    // read from it.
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
        // The remainder of i modulo 20 picks the behaviour: i = 0, 20, 40 and so on get a
        // page-serving listener, i = 1, 21, 41 a refusing port, and the other 18 of each 20 a
        // silent listener, so 1,000 proxies give 50 answering, 50 refusing and 900 silent.
        if (i % 20 == 0) {
            port = lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kPages);
        } else if (i % 20 == 1) {
            // The vector owns each RefusingPort, so it lives until main returns and keeps the port
            // that its pasted line names.
            refusing.push_back(std::make_unique<RefusingPort>(lab.Address()));
            port = refusing.back()->Port();
        } else {
            port = lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kSilent);
        }
        // One address:port per line with CRLF endings; the whole text is pasted into the model at
        // once further down.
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
    // Lets the window finish showing before the paste and the run, so its first layout and paint
    // are not counted.
    QApplication::processEvents();
    frame.Model()->Paste(text);

    int redraws = 0;
    // Every dataChanged signal of the view's proxy model counts as one row redraw.
    QObject::connect(frame.ListView()->ProxyModel(), &QAbstractItemModel::dataChanged, [&] { ++redraws; });

    LoopLateness loop;
    WakeUpLateness control;

    // This thread's CPU time is sampled here, so windowCpu covers only the run and the loop that
    // drives it.
    const double cpuAtStart = ThreadCpuMs();
    app.measuring = true;
    QElapsedTimer run;
    run.start();
    frame.OnCommand(ID_TEST_ALL);
    loop.Start();
    QTimer watch;
    // Every 50 ms, quits once no worker is busy, but not in the first 500 ms, so a check made
    // before the workers start cannot end the run at once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (frame.Busy().load() == 0 && run.elapsed() > 500) app.quit();
    });
    watch.start(50);
    app.exec();
    // Read before measuring is switched off and the timers are stopped, so the CPU figure ends
    // where exec returned.
    const double windowCpu = ThreadCpuMs() - cpuAtStart;
    app.measuring = false;
    loop.Stop();
    // The control sampler does not run on the window thread; its p99 and worst show how late a
    // plain 10 ms sleep wakes on this machine, and the loop's lateness is read against them.
    const auto [controlP99, controlWorst] = control.Stop();

    double sum = 0;
    for (double l : loop.lateness) sum += l;
    std::printf("run of %d proxies, MaxThread 200, Timeout 2s: %.1f s, %d row redraws, working %d\n", kProxies,
                run.elapsed() / 1000.0, redraws, frame.List().working.load());
    std::printf("event loop lateness over %zu ticks of 10 ms: mean %.2f ms, p99 %.2f ms, worst %.2f ms (target < 50 ms)\n",
                loop.lateness.size(), sum / loop.lateness.size(), loop.At(0.99), loop.At(1.0));
    std::printf("window thread busy for %.0f ms of CPU during the run (%.1f%% of its wall time); "
                "longest single event %.2f ms of CPU (%s), %d events over 10 ms\n",
                windowCpu, 100.0 * windowCpu / run.elapsed(), app.longestEventMs, app.longestEventWhat.c_str(),
                app.eventsOver10Ms);
    for (const auto& [name, ms] : app.paintMs) std::printf("  painting %s: %.0f ms of CPU\n", name.c_str(), ms);
    std::printf("the machine's own wake-up lateness (plain thread, 10 ms sleeps): p99 %.2f ms, worst %.2f ms\n",
                controlP99, controlWorst);
    // Sorting the (lateness, seconds) pairs in reverse puts the latest ticks first, so the loop
    // below prints the three worst, or fewer when fewer ticks were recorded.
    std::sort(loop.ticks.rbegin(), loop.ticks.rend());
    for (size_t i = 0; i < std::min<size_t>(3, loop.ticks.size()); ++i)
        std::printf("  late tick: %.1f ms at %.2f s into the run\n", loop.ticks[i].first, loop.ticks[i].second);
    frame.close();
    return 0;
}
