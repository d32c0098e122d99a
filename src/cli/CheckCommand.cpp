#include "cli/CheckCommand.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>

#include "cli/CheckHost.h"
#include "cli/CheckReader.h"
#include "cli/CheckOptions.h"
#include "cli/CheckProgress.h"
#include "cli/CheckSave.h"
#include "cli/CheckStream.h"
#include "cli/UpdateCountriesCommand.h"
#include "download/VendorSite.h"
#include "download/WebFetch.h"
#include "formats/ExportText.h"
#include "formats/JsonLines.h"
#include "formats/SaveListRules.h"
#include "model/ListModel.h"
#include "platform/DescriptorLimit.h"
#include "platform/Paths.h"
#include "probes/TestRun.h"
#include "settings/Settings.h"

namespace {

constexpr int kExitWorking = 0;
constexpr int kExitNoneWorking = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotWritten = 3;
constexpr int kExitNothingTested = 4;

// Proxies read ahead of the run at most: enough for the widest --concurrency
// to find work at once, a few megabytes of records.
constexpr std::size_t kFeedWindow = 65536;

void ApplyOverrides(CSettings& s, const CheckOptions& o) {
    if (o.threads) s.MaxThread = *o.threads;
    if (o.concurrency) s.MaxThread = *o.concurrency;
    if (o.timeout) s.Timeout = *o.timeout;
    if (o.retries) s.RetryTimes = *o.retries;
    if (o.judge) s.ProxyJudge = *o.judge;
    if (o.kind) s.ImportKind = *o.kind;
    if (o.speedUrl) s.TestAgainstUrl = *o.speedUrl;
    if (o.speedKeyword) s.TestAgainstKeyword = *o.speedKeyword;
    if (o.itemSpeed) {
        s.TestDelay = *o.itemSpeed;
        s.TestAnon = *o.itemAnonymity;
        s.TestSSL = *o.itemHttps;
        s.TestEmail = *o.itemEmail;
        s.TestCountry = *o.itemCountry;
    }
}

// Writes all of text; false with errno set when standard output refused it
// (closed, full, a reader gone).
bool WriteAll(FILE* out, const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fflush(out) == 0 && written && !std::ferror(out);
}

// The speed page as the message about it names it.
std::string SpeedPageName(const CSettings& s, const CheckOptions& o) {
    if (o.speedUrl || !ListServiceConfigured(s.VendorSite)) return s.TestAgainstUrl;
    return "of the list service " + s.VendorSite;
}

// Records the run reached: stopped runs leave the rest untested.
int TestedCount(const std::vector<CProxyRecord*>& view) {
    return static_cast<int>(std::count_if(view.begin(), view.end(), [](const CProxyRecord* r) {
        return r->status == kStatusGood || r->status == kStatusBad;
    }));
}

ExportOptions OutputOptions(const CheckOptions& o, const CSettings& s, const std::vector<CProxyRecord*>& records) {
    ExportOptions e = OpeningExportOptions(s, records);
    if (o.sectionsGiven) {
        e.level1 = o.level1;
        e.level2 = o.level2;
        e.level3 = o.level3;
        e.https = o.https;
        e.unchecked = o.unchecked;
        e.timeout = o.timeoutSection;
    }
    if (o.speed) e.speed = true;
    if (o.noTitle) e.noTitle = true;
    return e;
}

// Whether the output is written while the run goes on: JSON lines and bare
// proxy lines are; a title block and section headers need the whole run.
bool Streamed(const CheckOptions& o, const CSettings& s) { return o.json || OutputOptions(o, s, {}).noTitle; }

// One proxy's part of streamed output: its JSON line, or its lines of the
// chosen sections (one per section it falls into, as in the whole output).
std::string ProxyLines(const CProxyRecord& r, const CheckOptions& o, const CSettings& s) {
    if (o.onlyWorking && r.status != kStatusGood) return {};
    if (o.json) return ProxyJsonLine(r);
    const bool testAnon = s.TestAnon != 0;
    const ExportOptions e = OutputOptions(o, s, {});
    const std::vector<CProxyRecord*> one{const_cast<CProxyRecord*>(&r)};
    return BuildExportText(BuildExportCategories(one, e.country, e.speed, testAnon), e, {}, testAnon).text;
}

// A working proxy is final after its pass: retry passes take only the
// failed and the untested.  A failed one is final only in the last retry
// pass the run may make; the rest become final when the run ends.
bool FinalAfterPass(const CProxyRecord& r, const CSettings& s, int retryPass) {
    const bool retries = s.RetryTimes > 0 && (s.TestDelay || s.TestAnon);
    return r.status == kStatusGood || !retries || retryPass >= s.RetryTimes;
}

// Blocks the stop signals in this thread and in every thread it starts
// from now on, so that they wait for sigtimedwait in the loop below.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~StopSignals() {
        // A signal that came after the run ended is dropped, not delivered
        // once the mask is lifted.
        timespec none{0, 0};
        while (sigtimedwait(&set_, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    // Waits up to ms for a stop signal; true when one came.
    bool Wait(int ms) {
        timespec wait{0, ms * 1000000L};
        return sigtimedwait(&set_, nullptr, &wait) > 0;
    }

private:
    sigset_t set_;
    sigset_t old_;
};

}  // namespace

int RunCheckCommand(const std::vector<std::string>& args, FILE* in, FILE* out, FILE* err,
                    const ListFileClaim& claimListFile) {
    const ParsedCheckOptions parsed = ParseCheckOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(err, "vantor: %s\nTry 'vantor check --help' for more information.\n", parsed.error.c_str());
        return kExitUsage;
    }
    const CheckOptions& o = parsed.options;
    // A reader that goes away is a write error to report, not a signal
    // that ends the process before --save.
    std::signal(SIGPIPE, SIG_IGN);
    if (o.help || o.version) {
        if (WriteAll(out, o.help ? CheckUsageText() : VersionText())) return kExitWorking;
        std::fprintf(err, "vantor: cannot write to standard output: %s\n", std::strerror(errno));
        return kExitNotWritten;
    }
    std::vector<std::string> inputs = o.inputs;
    if (inputs.empty()) inputs.push_back("-");

    CSettings settings = LoadSettings(DataFolder() + "VNT_Setting.ini", OsVersionCode(), ProgramFolder());
    ApplyOverrides(settings, o);
    if (!settings.TestDelay && !settings.TestAnon && !settings.TestSSL && !settings.TestEmail && !settings.TestCountry) {
        std::fprintf(err, "vantor: no test item is chosen\n");
        return kExitUsage;
    }
    if (settings.TestAnon && settings.ProxyJudge.empty()) {
        std::fprintf(err, "vantor: no proxy judge is set; give one with --judge\n");
        return kExitUsage;
    }
    if (o.save && claimListFile) {
        const std::string refusal = claimListFile();
        if (!refusal.empty()) {
            std::fprintf(err, "vantor: %s\n", refusal.c_str());
            return kExitUsage;
        }
    }

    // As the window does at start: the workers need a descriptor each.
    RaiseDescriptorLimit();
    CProxyList list;
    std::atomic<int> busy{kBusyIdle};
    CCheckHost host(list, settings, busy, err);
    host.SetSpeedPageName(SpeedPageName(settings, o));
    CListModel model(list, settings, host, host, ListModelPaths::Default(), SettingsTextFetcher(settings));
    host.SetModel(&model);

    // The input is tested while it is read: the first proxies are on their
    // way before the rest is read, and no more than kFeedWindow wait.
    RecordFeed feed(kFeedWindow);
    CCheckReader reader(inputs, fileno(in), model, settings, ListModelPaths::Default().countryData, host, feed);
    if (feed.WaitForFirst() == 0) {
        const std::string error = reader.Error();
        if (!error.empty()) {
            std::fprintf(err, "vantor: %s\n", error.c_str());
            return kExitUsage;
        }
        host.ErrorLine("no proxies found in the input");
        return kExitNoneWorking;
    }
    std::unique_ptr<CCheckStream> stream;
    // Streamed lines keep the input's order; the speed sort of the list
    // comes after them.
    const bool sortAfter = Streamed(o, settings) && settings.AutoSort;
    if (Streamed(o, settings)) {
        settings.AutoSort = 0;
        stream = std::make_unique<CCheckStream>(
            out, o.orderFinished ? CCheckStream::Order::kFinished : CCheckStream::Order::kInput);
    }

    bool stopped = false;
    std::string lastTested;
    {
        StopSignals signals;
        CTestRun run(list, settings, busy, host, host);
        if (o.concurrency) {
            run.SetConcurrencyLimit(*o.concurrency);
            // Thousands at once ramped up 50 ms apart would wait minutes.
            run.SetWorkerStartGap(std::chrono::milliseconds(0));
        }
        if (o.workerGapMs) run.SetWorkerStartGap(std::chrono::milliseconds(*o.workerGapMs));
        if (o.judge) run.PinJudge();
        if (o.speedUrl) run.PinSpeedPage();
        run.FeedFrom(feed);
        if (stream) {
            // The first pass's rows are places in the feed; later passes'
            // rows are the same places in the list.
            host.SetRowSink([&](int row) {
                const CProxyRecord& r = list.view.empty() ? *feed.At(static_cast<std::size_t>(row))
                                                          : *list.view[static_cast<std::size_t>(row)];
                if (FinalAfterPass(r, settings, run.RetryCounter()))
                    stream->Final(static_cast<std::size_t>(row), ProxyLines(r, o, settings));
            });
        }
        run.TestAll();
        CCheckProgress progress(err, host.ErrorLock());
        while (busy.load() != kBusyIdle) {
            // A reader of the output that went away, or an input that
            // cannot be read to its end, ends the run as a stop does.
            if ((signals.Wait(100) || (stream && stream->Failed()) || !reader.Error().empty()) && !stopped) {
                stopped = true;
                feed.Cancel();
                run.Stop();
            }
            progress.Update(host.Done(), std::max(host.PassSize(), static_cast<int>(feed.Count())),
                            list.working.load());
        }
        run.Shutdown();
        lastTested = run.LastTested();
        list.lastTestTime = lastTested;
        // A page the run needs failed: the host has said which, and no
        // proxy was tested.
        if (host.NetworkFailed()) return kExitNothingTested;
        progress.Finish(TestedCount(list.view), list.working.load(), stopped);
    }

    std::vector<CProxyRecord*> records;
    records.reserve(list.view.size());
    bool anyWorking = false;
    for (CProxyRecord* r : list.view) {
        const bool works = r->status == kStatusGood;
        anyWorking |= works;
        if (works || !o.onlyWorking) records.push_back(r);
    }
    // The proxies no pass made final: failed ones with retries, and those a
    // stop left untested.
    if (stream) {
        for (std::size_t i = 0; i < list.view.size(); ++i)
            if (!stream->IsFinal(i)) stream->Final(i, ProxyLines(*list.view[i], o, settings));
    }
    if (sortAfter) host.SortBySpeed();
    // Saved first: a long run's results must not depend on the reader of
    // standard output.
    const bool saved = !o.save || SaveToListFile(list.view, settings, lastTested, host);
    std::string text;
    if (!stream) {
        const ExportOptions e = OutputOptions(o, settings, records);
        const bool testAnon = settings.TestAnon != 0;
        text = BuildExportText(BuildExportCategories(records, e.country, e.speed, testAnon), e,
                               ExportTitleFrom(settings, lastTested), testAnon)
                   .text;
    }
    if (stream ? !stream->Finish() : !WriteAll(out, text)) {
        host.ErrorLine(std::string("cannot write the results to standard output: ") + std::strerror(errno) +
                       (o.save && saved ? " (they are saved in the list file)" : ""));
        return kExitNotWritten;
    }
    if (!saved) return kExitNotWritten;
    // The input broke off: what was read of it was tested and written.
    const std::string inputError = reader.Error();
    if (!inputError.empty()) {
        host.ErrorLine(inputError);
        return kExitUsage;
    }
    return anyWorking ? kExitWorking : kExitNoneWorking;
}

bool HandleCommandLine(int argc, char* argv[], int& status, const ListFileClaim& claimListFile) {
    if (argc < 2) return false;
    const std::string first = argv[1];
    if (first == "check") {
        status = RunCheckCommand(std::vector<std::string>(argv + 2, argv + argc), stdin, stdout, stderr, claimListFile);
        return true;
    }
    if (first == "update-countries") {
        status = RunUpdateCountriesCommand(std::vector<std::string>(argv + 2, argv + argc), stderr, claimListFile);
        return true;
    }
    if (first == "--help" || first == "-h" || first == "--version") {
        status = WriteAll(stdout, first == "--version" ? VersionText() : ProgramUsageText()) ? 0 : kExitNotWritten;
        if (status != 0) std::fprintf(stderr, "vantor: cannot write to standard output: %s\n", std::strerror(errno));
        return true;
    }
    return false;
}
