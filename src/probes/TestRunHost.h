#pragma once

#include <string>
#include <string_view>

#include "platform/proxy/SystemProxy.h"

// What a test run asks of the main window besides log lines and message
// boxes (those go through IUserInterface).  The Qt window implements it;
// tests replace it with a recording one.
//
// Threads: RedrawRow comes from test workers; everything else may come from
// the window thread (the commands), the run thread or the stop thread.  No
// method may wait for the window thread: post the work to it and return, or
// do it on the calling thread where that is safe (the lists do not change
// while the busy state is not 0).  CTestRun::Shutdown() on the window thread
// joins the run thread, so a method that waited for the window there would
// never return.
class ITestRunHost {
public:
    virtual ~ITestRunHost() = default;

    // Timer 1: 1000 ms while a run is busy; each tick calls
    // CTestRun::OnTimer1Tick() and repaints the progress area.
    virtual void StartProgressTimer() = 0;
    virtual void StopProgressTimer() = 0;
    // Timer 2: one shot after 100 ms; shows the busy animation while
    // CTestRun::BusyState() is 1 and CTestRun::StopRequested() is false,
    // hides it otherwise, and repaints the status panel.
    virtual void ScheduleStatusRefresh() = 0;
    virtual void ShowBusyAnimation() = 0;

    // A worker finished the record in this row of the view list.
    virtual void RedrawRow(int row) = 0;
    virtual void RedrawVisibleRows() = 0;

    // List maintenance, all on the whole list.  RemoveDuplicates is called
    // on the window thread before a Test All; the rest at the end of a run.
    virtual void RemoveDuplicates() = 0;
    // Sort by the speed column with its log line.
    virtual void SortBySpeed() = 0;
    virtual void SaveListFile() = 0;
    virtual void RebuildSwitchList() = 0;
    // Recounts Working and Anonymous over the view list and makes sure the
    // active proxy is still in the list.
    virtual void CheckListChanged() = 0;

    // Opens the country database; false when it is unusable.
    virtual bool OpenCountryDatabase() = 0;
    // The judge update chose a new judge: store it as ProxyJudge in the
    // settings record and save the settings.
    virtual void SaveNewJudge(const std::string& judgeUrl) = 0;
    // The judge cannot be reached and the user goes on: clear TestAnon and
    // set TestDelay in the settings record (not saved), so the rest of the
    // session measures speed only.
    virtual void UseSpeedTestOnly() = 0;
    // The settings sheet on its third page, the download connection.
    virtual void OpenDownloadConnectionPage() = 0;
    // Tray balloon titled "Vantor", information icon, 10 seconds.
    virtual void ShowTrayBalloon(std::string_view text) = 0;
    virtual void RunSystemCheck() = 0;
    // Stop also ends the automatic list refresh and switching mode; nothing
    // to do when it is off.
    virtual void StopAutoRefresh() = 0;
    // The desktop's proxy setting, read when ProxyOption is 1.
    virtual DesktopProxySetting SystemProxy() = 0;
};
