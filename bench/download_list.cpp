// The list download of a 1,000,000-proxy normal list (encoded, gzip) from the
// project's own list service on loopback, through the window: the time from
// the request to the show-all refresh, the memory it takes beyond what the
// list's records need, and how late the window's event loop gets meanwhile;
// into an empty list, into a list of a million kept, and into one emptied
// first as the automatic refresh does, each several times.  Beside the
// window's longest stall stand the CPU time of its longest single event
// (what the window itself did) and how late the machine wakes a plain
// thread meanwhile (what the machine did).
// Run with QT_QPA_PLATFORM=offscreen (set here when unset).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "EventLoopWatch.h"
#include "support/ServeLists.h"
#include "common/CommandIds.h"
#include "download/ListDownload.h"
#include "support/LabServer.h"
#include "support/TempDir.h"
#include "ui/UiTestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kProxies = 1000000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

double CpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Lets the high-water mark start again from the present size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string MakeList() {
    std::mt19937 random(11);
    std::string text;
    text.reserve(size_t(kProxies) * 22);
    for (int i = 0; i < kProxies; ++i) {
        text += std::to_string(random() % 223 + 1) + "." + std::to_string(random() % 256) + "." +
                std::to_string(random() % 256) + "." + std::to_string(random() % 256) + ":" +
                std::to_string(random() % 64000 + 1024) + "\r\n";
    }
    return text;
}

}  // namespace

// One download of the list through the window, with its figures printed.
struct Round {
    CMainFrame& frame;
    TimedApplication& app;
    double decompressedMb;
    std::vector<double> stalls;

    void Run(const char* label) {
        const size_t listedBefore = frame.List().view.size();
        const size_t expected = frame.Settings().AutoEmpty ? size_t(kProxies) : listedBefore + kProxies;

        // The event loop's lateness: a 5 ms timer notes the longest gap
        // between its ticks while the download runs.
        double longestGap = 0;
        Clock::time_point lastTick = Clock::now();
        QTimer beat;
        beat.setInterval(5);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            longestGap = std::max(longestGap, Ms(now - lastTick));
            lastTick = now;
        });

        Clock::time_point listShown{};
        double processCpuAtShow = 0;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (listShown == Clock::time_point{} && frame.List().view.size() == expected) {
                listShown = Clock::now();
                processCpuAtShow = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
            }
        });

        const long rssBefore = StatusKb("VmRSS");
        ResetPeak();
        app.longestEventMs = 0;
        app.measuring = true;
        WakeUpLateness machine;
        beat.start();
        watch.start();
        lastTick = Clock::now();
        const Clock::time_point start = Clock::now();
        const double processCpu0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double windowCpu0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        frame.OnCommand(ID_DOWNLOAD_LIST);
        // The finish dialog is answered No as soon as it shows.
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        answer.start();
        QEventLoop wait;
        QTimer done;
        done.setInterval(10);
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (!frame.Download()->Running() || Ms(Clock::now() - start) > 120000) wait.quit();
        });
        done.start();
        wait.exec();
        const Clock::time_point end = Clock::now();
        const double windowCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID) - windowCpu0;
        beat.stop();
        app.measuring = false;
        const double machineWorst = machine.Stop().second;
        stalls.push_back(longestGap);
        const long peak = StatusKb("VmHWM");
        const long rssAfter = StatusKb("VmRSS");

        const double recordsMb = (rssAfter - rssBefore) / 1e3;
        const double peakMb = (peak - rssBefore) / 1e3;
        std::printf("\n%s: %zu proxies listed before, %zu after\n", label, listedBefore, frame.List().view.size());
        std::printf("  request to show-all refresh: %.0f ms (target < 1500 ms); whole download with its save: %.0f ms\n",
                    listShown == Clock::time_point{} ? -1.0 : Ms(listShown - start), Ms(end - start));
        std::printf("  CPU time of all threads to the show-all refresh: %.0f ms (the wall time on an idle machine)\n",
                    processCpuAtShow - processCpu0);
        std::printf("  peak memory above the start: %.1f MB; of it what stays (records added less records freed): "
                    "%.1f MB; the download's own peak beyond that: %.1f MB = %.2fx the decompressed size "
                    "(target < 2.5x)\n",
                    peakMb, recordsMb, peakMb - std::max(recordsMb, 0.0),
                    (peakMb - std::max(recordsMb, 0.0)) / decompressedMb);
        std::printf("  longest stall of the window's event loop: %.1f ms (target < 50 ms); the window thread's CPU "
                    "during the whole download: %.0f ms\n",
                    longestGap, windowCpu);
        std::printf("  its longest single event: %.1f ms of CPU (%s); the machine's own worst wake-up lateness "
                    "meanwhile (plain thread, 10 ms sleeps): %.1f ms\n",
                    app.longestEventMs, app.longestEventWhat.c_str(), machineWorst);
    }
};

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TimedApplication app(argc, argv);
    UiTestEnv env;
    TempDir lists("vantor-bench-lists");
    const std::string text = MakeList();
    WriteWholeFile(lists.File("normal.txt"), text);
    CListService service(lists.Path());  // compresses the list once, before the clock starts
    LabServer lab;
    ServeLists(lab, service);
    if (!lab.Start()) {
        std::fprintf(stderr, "cannot start the list service\n");
        return 1;
    }
    env.settings.VendorSite = lab.HostPort();
    env.settings.AskAutoEmpty = 0;
    env.settings.DownloadType = 1;
    env.WriteSettings();
    env.SetDefaultAnswer(true);  // "fast mode" for the big list, as its question offers

    MainFrameOptions options = env.Options();
    options.downloadPause = std::chrono::milliseconds(0);
    CMainFrame frame(options);
    frame.show();
    QApplication::processEvents();

    const double decompressedMb = text.size() / 1e6;
    std::printf("list: %d proxies, %.1f MB decompressed, %.1f MB on the wire\n", kProxies, decompressedMb,
                service.Answer("v=110&type=normal").body->size() / 1e6);
    Round round{frame, app, decompressedMb, {}};
    round.Run("into an empty list");
    for (int reading = 0; reading < 3; ++reading) {
        if (frame.Settings().AutoEmpty) frame.OnCommand(ID_EMPTY_BEFORE_DOWNLOAD);  // off again
        round.Run("into the list of the last download, kept (2,000,000 proxies after)");
        frame.OnCommand(ID_EMPTY_BEFORE_DOWNLOAD);  // answered Yes: the list is emptied first
        round.Run("into that list, emptied first as the automatic refresh does");
    }
    std::printf("\nlongest stall of the window's event loop over %zu readings: %.1f ms (target < 50 ms in every "
                "reading); each:",
                round.stalls.size(), *std::max_element(round.stalls.begin(), round.stalls.end()));
    for (double stall : round.stalls) std::printf(" %.0f", stall);
    std::printf(" ms\n");
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) std::printf("load average of the machine meanwhile: %.1f\n", load[0]);
    frame.close();
    return 0;
}
