/*
 * Runs one list download on its own thread. It requests the service URL into temp.dat, then reads
 * the first line to choose between failure, a plain list and a gzip-encoded list. Encoded replies
 * have everything after that line copied to temp2.dat and unpacked in memory; plain replies are
 * imported from temp.dat directly. The window is reached only through IUserInterface and
 * IDownloadHost. The busy state is set on every path except the early returns taken after
 * cancellation.
 */
#include "download/ListDownload.h"

#include <cstdio>

#include "common/BusyState.h"
#include "download/GZip.h"
#include "download/ListReply.h"
#include "download/VendorSite.h"
#include "platform/FileAccess.h"
#include "platform/UserInterface.h"

namespace {

constexpr char kReplyFile[] = "temp.dat";
constexpr char kCompressedFile[] = "temp2.dat";

// Empties a work file and leaves it readable and writable for its owner.
void TruncateWorkFile(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
    GrantFullAccess(path);
}

std::string ConnectingLine(const CSettings& s) {
    const std::string host = ListServiceHost(s.VendorSite);
    // ProxyOption 2 names an explicit proxy and 1 uses the system's proxy setting; any other value
    // logs no line.
    if (s.ProxyOption == 2) return "Connecting to " + host + " using proxy " + s.ProxyDownload + "\r\n";
    if (s.ProxyOption == 1) return "Connecting to " + host + " using the proxy setting of IE...\r\n";
    return {};
}

// The import source of a plain reply: a service list of the requested kind;
// a normal list (or an unknown type) is read as ordinary proxy text.
int PlainReplySource(int listType) {
    // Types from kListPremium to kListHttps keep their own value; anything outside that range maps
    // to source 0.
    return listType >= kListPremium && listType <= kListHttps ? listType : 0;
}

}  // namespace

std::string DownloadFailedText(std::string_view vendorSite) {
    const std::string host = ListServiceHost(vendorSite);
    if (host.empty()) return "Downloading proxy list failed: no list service is configured.\r\n";
    return "Downloading proxy list from " + host + " failed.\r\nPlease try it again, or ask whoever runs " + host +
           " for help.\r\nThank you.\r\n";
}

std::string OutOfDateText(const std::string& homePage) {
    return "Your Vantor is out of date.\r\nIn order to get the proxy list, please update your VNT at:\r\n" + homePage +
           "\r\nThank you very much.\r\n";
}

FinishDialogText FinishDialogTexts(const std::string& countText, const std::string& updateTimeText,
                                   std::string_view vendorSite) {
    return FinishDialogText{"Finish Downloading",
                            "Get " + countText + " proxy from " + ListServiceHost(vendorSite) + " successfully.",
                            "The proxy list is updated at " + updateTimeText + ".",
                            "Would you like to test the proxy list now?"};
}

CListDownload::CListDownload(IUserInterface& ui, IDownloadHost& host) : ui_(ui), host_(host) {}

CListDownload::~CListDownload() { Cancel(); }

bool CListDownload::Start(DownloadJob job) {
    // exchange checks and claims in one step, so two concurrent Starts cannot both pass; the
    // thread clears running_ only after Run returns.
    if (running_.exchange(true)) return false;
    // The previous thread must be joined before thread_ is reassigned: assigning to a joinable
    // std::thread calls std::terminate.
    Join();
    cancel_ = false;
    thread_ = std::thread([this, job = std::move(job)]() mutable {
        Run(std::move(job));
        running_ = false;
    });
    return true;
}

void CListDownload::RequestCancel() {
    {
        std::lock_guard lock(pauseLock_);
        // Set under the lock so that a Pause between testing its predicate and starting to wait
        // cannot miss the wake.
        cancel_ = true;
    }
    pauseWake_.notify_all();
}

void CListDownload::Cancel() {
    RequestCancel();
    Join();
}

void CListDownload::Join() {
    // A call from the download thread itself, e.g. through a host callback, is skipped, because a
    // thread joining itself throws std::system_error.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool CListDownload::Pause(std::chrono::milliseconds pause) {
    std::unique_lock lock(pauseLock_);
    // The predicate ends the wait early on cancel and guards against spurious wakes.
    pauseWake_.wait_for(lock, pause, [this] { return cancel_.load(); });
    return !cancel_.load();
}

void CListDownload::Run(DownloadJob job) {
    // Pointing the connection at cancel_ lets RequestCancel also end the transfer in progress.
    job.connection.cancel = &cancel_;
    // s refers to job.settings, so the AutoEmpty written below is what the later AutoEmpty check
    // reads.
    const CSettings& s = job.settings;
    const std::string replyPath = job.dataFolder + kReplyFile;

    const std::string connecting = ConnectingLine(s);
    ui_.ClearLog();
    if (!connecting.empty()) ui_.Log(connecting);

    const std::string url = ListRequestUrl(s.VendorSite, s.ClientId, s.ServiceEmail, job.listType);
    if (url.empty()) {
        // Nothing to ask; an old reply in temp.dat must not pass for a new one.
        ui_.Log(kNoListServiceLine);
        Fail(false, job);
        return;
    }
    // The result is not checked here; what decides is the first line read back from the reply
    // file.
    DownloadUrlToFile(url, replyPath, job.connection);
    // After a cancel the thread returns without logging or changing the busy state.
    if (cancel_) return;
    const ListReplyHead head = ParseReplyHead(ReadReplyFirstLine(replyPath));
    if (!head.hasList) {
        Fail(head.outOfDate, job);
        return;
    }

    std::string text;
    // firstLine keeps fgets's newline, so headLength skips the line together with its newline;
    // Decode reports its own failures.
    if (head.encoded && !Decode(job, head.firstLine.size(), text)) return;

    if (s.AskAutoEmpty) {
        const bool yes = ui_.Ask(
            "It's recommended to delete all the old proxies before downloading new list. \r\n\r\nDo you want to "
            "enable this option?");
        if (cancel_) return;  // the window went away instead of answering
        if (yes) {
            ui_.Log("Enable empty the list before downloading new list.\r\n");
        } else {
            ui_.Log("Disable empty the list before downloading new list.\r\n");
            ui_.Message("Later you can enable this option by clicking the menu \"List\" -> \"Empty list before "
                        "download\" .");
        }
        host_.StoreAutoEmpty(yes);
        job.settings.AutoEmpty = yes ? 1 : 0;
    }
    if (cancel_) return;
    if (s.AutoEmpty) {
        host_.EmptyList();
        ui_.Log("Empty the list before downloading the new list.\r\n");
    }

    int count = 0;
    // Shown in the dialog when the reply carries no update time.
    std::string updateTime = "12:00 GMT";
    if (head.encoded) {
        // An encoded but undated reply imports nothing: count stays 0 and the run still ends as a
        // success.
        if (head.dated) {
            const UpdateTime t = SplitUpdateTime(head.updateSeconds);
            updateTime = DialogUpdateTime(t);
            ui_.Log(UpdatedLogLine(t));
            count = host_.ImportListText(std::move(text));
        }
    } else {
        ui_.Log("Download premium list (updated one minute ago)...\r\n");
        count = host_.ImportListFile(replyPath, PlainReplySource(job.listType));
    }
    // A failed import (-1) is reported as 0 proxies.
    if (count < 0) count = 0;
    if (!Pause(job.pause)) return;
    ui_.Log("Get " + std::to_string(count) + std::string(ListTypeWord(job.listType)) +
            " proxy from " + ListServiceHost(job.settings.VendorSite) + " successfully.\r\n");
    lastCount_ = count;
    if (!Pause(job.pause)) return;
    TruncateWorkFile(replyPath);

    // Saved before the busy state lets commands at the list again, so that
    // the window thread need not stop for a long list.
    host_.SaveDownloadedList();
    // With auto refresh on, the state becomes 3 and the new list goes to automatic switching;
    // otherwise the window returns to idle.
    if (host_.AutoFreshFlag()) {
        host_.SetBusyState(kBusyAutoRefresh);
        host_.HandToAutoSwitching();
    } else {
        host_.SetBusyState(kBusyIdle);
    }
    // Only encoded replies show the finish dialog, and only if not cancelled; Yes queues Test All.
    if (head.encoded && !cancel_ && host_.ShowFinishDialog(std::to_string(static_cast<unsigned>(count)), updateTime))
        host_.PostTestAll();
}

bool CListDownload::Decode(const DownloadJob& job, std::size_t headLength, std::string& text) {
    const std::string replyPath = job.dataFolder + kReplyFile;
    const std::string compressedPath = job.dataFolder + kCompressedFile;
    CopyReplyRemainder(replyPath, compressedPath, headLength);
    zlib::CGZip reader;
    if (!reader.Open(compressedPath, zlib::CZipper::kRead)) {
        FailDecoding(kCouldNotReadFile, job);
        return false;
    }
    // A damaged, cut or oversized stream is refused like an unreadable file,
    // before anything touches the list.
    const zlib::CGZip::ReadResult read = reader.ReadAllText(text, job.decompressedLimit);
    // Only kError and kTooLarge are refused here; kEmpty passes with empty text.
    if (read == zlib::CGZip::ReadResult::kError || read == zlib::CGZip::ReadResult::kTooLarge) {
        reader.Close();
        TruncateWorkFile(compressedPath);
        FailDecoding(kCouldNotReadFile, job);
        return false;
    }
    // A failed close discards text that was already read.
    if (!reader.Close()) {
        std::string().swap(text);
        FailDecoding(kCouldNotCloseFile, job);
        return false;
    }
    TruncateWorkFile(compressedPath);
    return true;
}

void CListDownload::FailDecoding(const char* message, const DownloadJob& job) {
    ui_.Message(message);
    host_.SetBusyState(kBusyIdle);
    ui_.Log(DownloadFailedText(job.settings.VendorSite));
}

void CListDownload::Fail(bool outOfDate, const DownloadJob& job) {
    host_.SetBusyState(kBusyIdle);
    // An out-of-date reply offers the home page and turns auto refresh off.
    if (outOfDate) {
        const std::string text = OutOfDateText(VendorPageUrl(job.settings.VendorSite, "/"));
        ui_.Log(text);
        if (ui_.Ask(text + "\r\nWould you like to open VNT homepage now?")) host_.OpenHomePage();
        if (host_.AutoFreshFlag()) host_.StopAutoRefresh();
        return;
    }
    const std::string failed = DownloadFailedText(job.settings.VendorSite);
    ui_.Log(failed);
    // In the automatic cycle the failure is only logged and the state returns to 3; no message box
    // appears.
    if (host_.AutoFreshFlag()) {
        host_.SetBusyState(kBusyAutoRefresh);
    } else {
        ui_.Message(failed);
    }
}
