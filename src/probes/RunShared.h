#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/ProxyRecord.h"
#include "probes/HttpsProbe.h"
#include "probes/RecordFeed.h"
#include "settings/ProbeTargets.h"
#include "settings/Settings.h"

// What the judge check learnt on the direct fetch; every analysis of a run
// reads it.
struct JudgeState {
    std::string ownAddress;  // REMOTE_ADDR the judge reported for us
    int formatFlag = 0;      // 1 when the judge page carries "VNT"
};

// State shared by every worker of one test pass.  The run owns it and
// outlives its workers; workers reach nothing else.
struct RunShared {
    RunShared(std::vector<CProxyRecord*>& queueList, const std::vector<CProxyRecord*>& viewList,
              std::atomic<int>& workingCount, std::atomic<int>& anonymousCount)
        : queue(queueList), view(viewList), working(workingCount), anonymous(anonymousCount) {}

    std::vector<CProxyRecord*>& queue;       // records of this pass, in queue order
    const std::vector<CProxyRecord*>& view;  // rows of the list view
    std::atomic<int>& working;               // Working counter of the window
    std::atomic<int>& anonymous;             // Anonymous counter of the window

    std::mutex dispatchLock;
    int dispatchIndex = 0;                   // next queue position to hand out
    // Set for a pass whose queue grows while it runs (under dispatchLock);
    // its records are in no view row until the pass ends, and report their
    // place in the feed as their row.
    RecordFeed* feed = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int> progress{0};            // percentage handed out

    CSettings settings;                      // snapshot taken when the pass starts
    JudgeState judge;
    std::string judgeHost;
    std::string speedUrl;
    std::string speedHost;
    std::string speedKeyword;
    // Taken from the settings by the run when the https and e-mail items are set.
    HttpsTarget httpsTarget;
    MailTarget mailTarget;
    std::shared_ptr<const TlsClientContext> tls;

    // Called on the worker's thread after each record; the window marshals
    // it to its own thread and redraws that row.
    std::function<void(int row)> reportRow;
};
