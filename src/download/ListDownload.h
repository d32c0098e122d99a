#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "download/DownloadHost.h"
#include "download/WebFetch.h"
#include "settings/Settings.h"

class IUserInterface;

// Texts of the download's failure paths.
inline constexpr char kCouldNotReadFile[] = "Error! Could not read file.";
inline constexpr char kCouldNotCloseFile[] = "Error! Could not close file.";
inline constexpr char kNoListServiceLine[] =
    "No list service is configured: name its host in Test -> Setting -> Misc (VendorSite).\r\n";
// "Downloading proxy list from <host> failed.\r\nPlease try it again ..."
// naming the list service's host; without a service it says there is none.
std::string DownloadFailedText(std::string_view vendorSite);
// "Your Vantor is out of date.\r\n..." with the home page's address.
std::string OutOfDateText(const std::string& homePage);

// The lines the "Download Proxy" dialog paints.
struct FinishDialogText {
    std::string title;     // "Finish Downloading"
    std::string got;       // "Get 12 proxy from lists.example.org successfully."
    std::string updated;   // "The proxy list is updated at 1:02 GMT."
    std::string question;  // "Would you like to test the proxy list now?"
};
FinishDialogText FinishDialogTexts(const std::string& countText, const std::string& updateTimeText,
                                   std::string_view vendorSite);

// What one download needs, copied when it starts: the thread reads nothing
// of the window's own state.
struct DownloadJob {
    int listType = 1;
    CSettings settings;        // ProxyOption, ProxyDownload, VendorSite, ServiceEmail, ClientId, AutoEmpty, AskAutoEmpty
    WebConnection connection;  // how the request goes out (its cancel flag is the download's own)
    std::string dataFolder;    // ends in "/"; holds temp.dat and temp2.dat
    // The two waits before and after the success line.
    std::chrono::milliseconds pause{500};
    // The most the compressed part may expand to.
    std::size_t decompressedLimit = std::size_t(256) << 20;
};

// The list download: one thread per download, from the request to the end
// of the parse, reaching the window only through IUserInterface and
// IDownloadHost.
class CListDownload {
public:
    CListDownload(IUserInterface& ui, IDownloadHost& host);
    // Cancels a running download and waits for its thread.
    ~CListDownload();
    CListDownload(const CListDownload&) = delete;
    CListDownload& operator=(const CListDownload&) = delete;

    // Starts the thread; false while an earlier download still runs.
    bool Start(DownloadJob job);
    bool Running() const { return running_.load(); }
    // Ends the transfer within about a second and leaves the rest of the
    // steps undone; then waits for the thread.
    void Cancel();
    // The first half of Cancel, for a caller that must release the
    // thread's waits for the window before it joins.
    void RequestCancel();
    // Waits for the thread of the last Start.
    void Join();

    // The number of proxies the last successful download added (the test
    // run reads it).
    int LastDownloadCount() const { return lastCount_.load(); }

    // Every step of the download thread, on the calling thread.
    void Run(DownloadJob job);

private:
    // Waits for the job's pause; false when cancelled meanwhile.
    bool Pause(std::chrono::milliseconds pause);
    void Fail(bool outOfDate, const DownloadJob& job);
    // The generic failure text after a read or close error of the
    // compressed part: message box, idle, log.
    void FailDecoding(const char* message, const DownloadJob& job);
    // The gzip part of temp.dat through temp2.dat; false after a failure
    // that has been reported.
    bool Decode(const DownloadJob& job, std::size_t headLength, std::string& text);

    IUserInterface& ui_;
    IDownloadHost& host_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<int> lastCount_{0};
    std::mutex pauseLock_;
    std::condition_variable pauseWake_;
};
