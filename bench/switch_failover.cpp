// How long the window thread stalls while switching checks proxies off it:
// Shift+F9 over a switch list of 3 silent and 300 refusing addresses before
// the first real proxy (tinyproxy), then the watch (every second, two
// failures) taking over when that proxy is killed, then every proxy killed
// and the desktop going back to the user's own setting.  The window runs
// offscreen with its real checks; a 10 ms timer and the CPU time of each
// event measure its loop, beside a plain thread's wake-up lateness.  One
// check's own time is measured beside curl fetching the same page through
// the same proxy.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QEventLoop>

#include "EventLoopWatch.h"
#include "model/ListModel.h"
#include "support/LabServer.h"
#include "support/PrivateDesktop.h"
#include "support/ProxyFarm.h"
#include "switching/ProxySwitcher.h"
#include "ui/UiTestEnv.h"
#include "ui/list/QuickList.h"

namespace {
constexpr int kSilent = 3;
constexpr int kRounds = 20;
constexpr int kRefusing = 300;

// Runs the window's loop until done() holds; the seconds it took, or -1
// after limitMs.  A loop of its own: quitting the application's would close
// the window.
double RunUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > limitMs) loop.quit();
    });
    poll.start(5);
    loop.exec();
    return done() ? clock.elapsed() / 1000.0 : -1;
}
}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TimedApplication app(argc, argv);

    LabServer lab;
    ProxyFarm farm({ProxyProgram::kTinyproxy, ProxyProgram::kTinyproxyNoVia, ProxyProgram::kSquidHidden}, 60);
    if (!lab.Start() || !farm.Start()) {
        std::printf("lab server or proxies did not start\n%s", farm.Diagnostics().c_str());
        return 1;
    }
    std::string text;
    for (int i = 0; i < kSilent; ++i)
        text += lab.Address() + ":" + std::to_string(lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kSilent)) + "\n";
    std::vector<std::unique_ptr<RefusingPort>> refusing;
    for (int i = 0; i < kRefusing; ++i) {
        refusing.push_back(std::make_unique<RefusingPort>(lab.Address()));
        text += lab.Address() + ":" + std::to_string(refusing.back()->Port()) + "\n";
    }
    for (size_t i = 0; i < farm.Size(); ++i) text += farm.At(i).HostPort() + "\n";

    UiTestEnv env;
    env.settings.TestAgainstUrl = lab.Url("/speed.html");
    env.settings.TestAgainstKeyword = lab.SpeedKeyword();
    env.settings.Timeout = 1;
    env.settings.WatchInterval = 1;
    env.settings.WatchFailures = 2;
    env.settings.ChangeFFProxy = 0;
    env.WriteSettings();
    // One check against curl -x, each fetching the speed page through the
    // last proxy kRounds times (curl's figure includes its start).
    QElapsedTimer timer;
    CSpeedCheck check;
    int passed = 0;
    timer.start();
    ProxyEndpoint proxy(farm.At(2).HostPort());
    for (int i = 0; i < kRounds; ++i) passed += check.Probe(proxy, env.settings) > 0;
    const double checkMs = timer.nsecsElapsed() / 1e6 / kRounds;
    int curlOk = 0;
    timer.start();
    for (int i = 0; i < kRounds; ++i)
        curlOk += RunProgram({"curl", "-s", "-o", "/dev/null", "-m", "1", "-x", "http://" + farm.At(2).HostPort(),
                              env.settings.TestAgainstUrl}) == 0;
    const double curlMs = timer.nsecsElapsed() / 1e6 / kRounds;

    MainFrameOptions options = env.Options();
    options.speedCheck = std::make_shared<CSpeedCheck>();
    CMainFrame frame(std::move(options));
    frame.show();
    QApplication::processEvents();
    env.QueueAnswer(false);
    frame.Model()->Paste(text);
    frame.ListView()->selectAll();
    env.QueueAnswer(false);

    const auto activeIs = [&](const RealProxy* proxy) {
        const CProxyRecord* active = frame.Switcher()->ActiveProxy();
        return proxy ? active && active->AddressText() == proxy->HostPort()
                     : !active && !frame.Switcher()->Switching();
    };
    LoopLateness loop;
    WakeUpLateness control;
    const double cpuAtStart = ThreadCpuMs();
    QElapsedTimer wall;
    wall.start();
    app.measuring = true;
    loop.Start();

    frame.Switcher()->OnHotKey();
    const double firstSet = RunUntil([&] { return activeIs(&farm.At(0)); }, 60000);
    farm.At(0).Kill();
    const double failover = RunUntil([&] { return activeIs(&farm.At(1)); }, 30000);
    farm.At(1).Kill();
    farm.At(2).Kill();
    const double allDead = RunUntil([&] { return activeIs(nullptr); }, 30000);

    loop.Stop();
    app.measuring = false;
    const double windowCpu = ThreadCpuMs() - cpuAtStart;
    const auto [controlP99, controlWorst] = control.Stop();

    std::printf("one check through squid: %.2f ms (%d of %d passed); curl -x on the same page: %.2f ms (%d of %d)\n",
                checkMs, passed, kRounds, curlMs, curlOk, kRounds);
    std::printf("Shift+F9 over %d silent and %d refusing addresses to the first tinyproxy: %.2f s\n", kSilent,
                kRefusing, firstSet);
    std::printf("active tinyproxy killed, the watch (1 s, 2 failures, Timeout 1 s) to the next one: %.2f s "
                "(limit %d s)\n",
                failover, 1 * 2 + 1);
    std::printf("every proxy killed, back to the user's own setting: %.2f s; desktop now: %s\n", allDead,
                env.desktop->Current().c_str());
    std::printf("window thread's longest single event: %.2f ms of CPU (%s), %d events over 10 ms (target < 50 ms)\n",
                app.longestEventMs, app.longestEventWhat.c_str(), app.eventsOver10Ms);
    std::printf("event loop lateness over %zu ticks of 10 ms: p99 %.2f ms, worst %.2f ms (target < 50 ms)\n",
                loop.lateness.size(), loop.At(0.99), loop.At(1.0));
    std::printf("window thread CPU during the %.1f s: %.0f ms\n", wall.elapsed() / 1000.0, windowCpu);
    std::printf("the machine's own wake-up lateness (plain thread, 10 ms sleeps): p99 %.2f ms, worst %.2f ms\n",
                controlP99, controlWorst);
    frame.close();
    return firstSet < 0 || failover < 0 || allDead < 0 ? 1 : 0;
}
