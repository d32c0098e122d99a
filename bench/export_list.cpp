// The export of 1,000,000 records: building the categories and the text and
// showing the "Export Lists" dialog with its preview painted, then Save of
// that text.  Wall and window-thread CPU times, median and worst of a few
// rounds.  Run with QT_QPA_PLATFORM=offscreen (set here when unset).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include <QApplication>
#include "ui/export/TextPreview.h"
#include <QPushButton>

#include "formats/ExportText.h"
#include "formats/SaveListRules.h"
#include "model/ProxyList.h"
#include "settings/Settings.h"
#include "support/TempDir.h"
#include "ui/export/SaveListDlg.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 1000000;
constexpr int kRounds = 3;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Sample {
    double wall = 0, cpu = 0;
};

void Print(const char* what, std::vector<Sample> s, double targetMs) {
    std::sort(s.begin(), s.end(), [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
    std::printf("%-46s median %7.1f ms (cpu %7.1f ms), worst %7.1f ms   target < %.0f ms\n", what,
                s[s.size() / 2].wall, s[s.size() / 2].cpu, s.back().wall, targetMs);
}

// A tested list: a fifth working at one of the three levels, the rest
// timed out or untested, in random order.
void Fill(CProxyList& list) {
    std::mt19937 random(11);
    for (int i = 0; i < kRecords; ++i) {
        auto r = std::make_unique<CProxyRecord>();
        r->SetIp(std::to_string(random() % 223 + 1) + "." + std::to_string(random() % 256) + "." +
                 std::to_string(random() % 256) + "." + std::to_string(random() % 256));
        r->SetPort(std::to_string(random() % 65535 + 1));
        r->status = int(random() % 5 == 0 ? kStatusGood : random() % 2 ? kStatusBad : kStatusUnknown);
        r->latency = r->status == kStatusGood ? int(random() % 4000) + 1 : r->status == kStatusBad ? -1 : -2;
        r->anonymity = r->status == kStatusGood ? int(random() % 3) + 1 : r->status == kStatusBad ? -1 : -2;
        list.view.push_back(list.Append(std::move(r)));
    }
    list.lastTestTime = "2026-01-02 03:04:05";
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CProxyList list;
    Fill(list);
    TempDir dir("vantor-export-bench");
    CSettings settings = DefaultSettings(110);
    settings.ProxyJudge = "http://127.0.0.9/azenv.php";
    // Every section: the largest text the list can give.
    settings.SaveLevel1 = settings.SaveLevel2 = settings.SaveLevel3 = 1;
    settings.SaveUnchecked = settings.SaveTimeout = 1;
    settings.SaveDelay = 1;
    settings.SaveFilePath = dir.File("out/proxy.txt");

    std::vector<Sample> build, open, save;
    size_t bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The text alone, without a window.
        Clock::time_point t0 = Clock::now();
        double c0 = ThreadCpuMs();
        ExportOptions options = OpeningExportOptions(settings, list.view);
        const ExportText text = BuildExportText(BuildExportCategories(list.view, false, true, true), options,
                                                ExportTitleFrom(settings, list.lastTestTime), true);
        build.push_back({Ms(Clock::now() - t0), ThreadCpuMs() - c0});
        bytes = text.text.size();

        // The dialog as the window opens it: categories, text, preview,
        // then shown and painted.
        t0 = Clock::now();
        c0 = ThreadCpuMs();
        bool opened = false;
        SaveListDlgHost host;
        host.openFile = [&](const QString&) { opened = true; };
        host.message = [](const std::string& m) { std::printf("refused: %s\n", m.c_str()); };
        CSaveListDlg dialog(list.view, settings, list.lastTestTime, host);
        dialog.show();
        dialog.Preview()->View()->viewport()->repaint();
        app.processEvents();
        open.push_back({Ms(Clock::now() - t0), ThreadCpuMs() - c0});

        t0 = Clock::now();
        c0 = ThreadCpuMs();
        dialog.SaveButton()->click();
        save.push_back({Ms(Clock::now() - t0), ThreadCpuMs() - c0});
        if (!opened) std::printf("save did not complete\n");
        dialog.hide();
    }
    std::printf("export of %d records, %.1f MB of text, every section, speeds on\n", kRecords, bytes / 1e6);
    Print("categories and text (no window)", build, 1000);
    Print("dialog opened: text built, preview shown", open, 1000);
    Print("Save of the preview text (replace, flush)", save, 500);
    return 0;
}
