// The country filter with 1,000,000 records: applying a filter (the view
// list rebuilt from the master list, the counters, the bar's words and the
// list view's item count) and opening the "Proxy Filter" dialog with its
// whole tree.  Run with QT_QPA_PLATFORM=offscreen (set here when unset).

#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "MillionRecords.h"
#include "model/CountryFilter.h"
#include "model/CountryTable.h"
#include "ui/UiTestEnv.h"
#include "ui/filter/FilterBar.h"
#include "ui/filter/ProxyFilterDlg.h"
#include "ui/list/QuickList.h"

using namespace bench;

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    UiTestEnv env;
    CMainFrame frame(env.Options());
    frame.show();
    QApplication::processEvents();
    Fill(frame.List());
    frame.List().view = frame.List().master;

    // Filters from a few countries to all but one.
    std::vector<int> few(257, 0);
    for (const char* code : {"DE", "FR", "JP"}) few[CountryIdByCode(code)] = 1;
    std::vector<int> most(257, 1);
    most[CountryIdByCode("CN")] = 0;
    const TestItems items = frame.Settings().Items();
    for (const auto& [name, flags] : {std::pair{"3 countries", few}, std::pair{"all but one", most}}) {
        std::vector<double> wall, cpu;
        size_t shown = 0;
        for (int i = 0; i < 7; ++i) {
            const auto t0 = Clock::now();
            const double c0 = ThreadCpuMs();
            const CountryFilterResult result = ApplyCountryFilter(frame.List(), flags, items);
            frame.ListView()->ResetItemCount();
            frame.FilterBar()->SetText(QString::fromLatin1(CountryFilterText(flags, result)));
            QApplication::processEvents();
            wall.push_back(Ms(Clock::now() - t0));
            cpu.push_back(ThreadCpuMs() - c0);
            shown = result.shown;
        }
        const Figures w = Summarise(wall);
        std::printf("apply filter (%s, %zu of %d shown): median %.1f ms, worst %.1f ms, median cpu %.1f ms "
                    "(target < 200 ms)\n",
                    name, shown, kRecords, w.median, w.worst, Summarise(cpu).median);
    }

    std::vector<double> open;
    for (int i = 0; i < 7; ++i) {
        const auto t0 = Clock::now();
        CProxyFilterDlg dialog(frame.Settings().ConntryFilters, &frame);
        dialog.show();
        QApplication::processEvents();
        open.push_back(Ms(Clock::now() - t0));
    }
    const Figures o = Summarise(open);
    std::printf("filter dialog built and shown: median %.1f ms, worst %.1f ms (target < 300 ms)\n", o.median, o.worst);
    frame.close();
    return 0;
}
