// The proxy list view with 1,000,000 records: the show-all refresh (sort by
// status, renumber, view list, item count, redraw) and one page of rows
// painted offscreen, at the top, in the middle and at the end of the list.
// Run with QT_QPA_PLATFORM=offscreen (set here when unset).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <ctime>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "MillionRecords.h"
#include "model/ListModel.h"
#include "switching/ProxySwitcher.h"
#include "ui/UiTestEnv.h"
#include "ui/list/QuickList.h"

using namespace bench;

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    UiTestEnv env;
    CMainFrame frame(env.Options());
    frame.show();
    // Lets the window lay itself out before any timing starts.
    QApplication::processEvents();

    // The records are filled once, and each of the five refreshes below works on the same million
    // records.
    Fill(frame.List());
    std::vector<double> refresh, refreshCpu;
    // Each wall time includes processEvents, so the redraw that the refresh queues is counted too,
    // while the CPU figure counts only this thread.
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        const double c0 = ThreadCpuMs();
        frame.Model()->ShowAllRefresh();
        QApplication::processEvents();
        refresh.push_back(Ms(Clock::now() - t0));
        refreshCpu.push_back(ThreadCpuMs() - c0);
    }
    const Figures r = Summarise(refresh);
    std::printf("show-all refresh of %d records: median %.1f ms, worst %.1f ms, median cpu %.1f ms (target < 300 ms)\n",
                kRecords, r.median, r.worst, Summarise(refreshCpu).median);

    std::vector<double> itemCount, listChanged;
    // The two parts are timed apart: ResetItemCount together with the events it posts, then the
    // switcher's ListChanged on its own, with no event processing after it.
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        frame.ListView()->ResetItemCount();
        QApplication::processEvents();
        itemCount.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        frame.Switcher()->ListChanged();
        listChanged.push_back(Ms(Clock::now() - t0));
    }
    std::printf("  of which the view's item count: median %.1f ms; the list-changed check: median %.1f ms\n",
                Summarise(itemCount).median, Summarise(listChanged).median);

    CQuickList* list = frame.ListView();
    QWidget* viewport = list->viewport();
    QImage page(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    // Counts the whole rows that fit at the header's default row height; for example, a 600-pixel
    // viewport with 30-pixel rows gives 20.
    const int rowsPerPage = viewport->height() / list->verticalHeader()->defaultSectionSize();
    for (const char* where : {"top", "middle", "end"}) {
        QScrollBar* bar = list->verticalScrollBar();
        // The first letter of where picks the position: 0, half the maximum, or the maximum, which
        // is the last page.
        bar->setValue(where[0] == 't' ? 0 : where[0] == 'm' ? bar->maximum() / 2 : bar->maximum());
        // Lets the view apply the scroll before painting is timed, so the timings hold only
        // rendering.
        QApplication::processEvents();
        std::vector<double> paint;
        // Thirty renders of the same viewport into one reused image, each timed on its own.
        for (int i = 0; i < 30; ++i) {
            auto t0 = Clock::now();
            QPainter painter(&page);
            viewport->render(&painter);
            // The painter is ended before the clock is read, so each timing includes finishing the
            // paint.
            painter.end();
            paint.push_back(Ms(Clock::now() - t0));
        }
        const Figures p = Summarise(paint);
        std::printf("one page (%d rows, %dx%d) painted at the %s: median %.2f ms, worst %.2f ms (target < 16 ms)\n",
                    rowsPerPage, viewport->width(), viewport->height(), where, p.median, p.worst);
    }
    frame.Busy() = 0;
    frame.close();
    return 0;
}
