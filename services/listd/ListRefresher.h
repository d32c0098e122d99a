#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ListService.h"

// Reads changed lists on a thread of its own, so that reading and
// compressing a large list never holds up a serving thread: every second,
// and at once when a request finds its list changed.  Such a request waits
// off its serving thread and goes on (resume) when the new reply is in.
class ListRefresher {
public:
    ListRefresher(CListService& lists, std::chrono::milliseconds every);
    ~ListRefresher();
    ListRefresher(const ListRefresher&) = delete;
    ListRefresher& operator=(const ListRefresher&) = delete;

    // Refreshes soon and then calls resume; false (resume not kept) once
    // the refresher is stopping.
    bool After(std::function<void()> resume);
    // Ends the thread after calling every resume still waiting.
    void Stop();

private:
    void Run();

    CListService& lists_;
    const std::chrono::milliseconds every_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<std::function<void()>> waiting_;
    std::thread thread_;
};
