#include "cli/CheckCommand.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "cli/CheckHost.h"
#include "cli/CheckOptions.h"
#include "cli/CheckProgress.h"
#include "cli/CheckSave.h"
#include "cli/UpdateCountriesCommand.h"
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

void ApplyOverrides(CSettings& s, const CheckOptions& o) {
    if (o.threads) s.MaxThread = *o.threads;
    if (o.timeout) s.Timeout = *o.timeout;
    if (o.retries) s.RetryTimes = *o.retries;
    if (o.judge) s.ProxyJudge = *o.judge;
    if (o.itemSpeed) {
        s.TestDelay = *o.itemSpeed;
        s.TestAnon = *o.itemAnonymity;
        s.TestSSL = *o.itemHttps;
        s.TestEmail = *o.itemEmail;
        s.TestCountry = *o.itemCountry;
    }
}

// Whether path names a file that can be read: a one-line reason otherwise.
std::string Unreadable(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::strerror(errno);
    struct stat st {};
    const bool folder = fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
    std::fclose(file);
    return folder ? std::strerror(EISDIR) : std::string();
}

std::string ReadAll(FILE* in) {
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    return text;
}

void WriteAll(FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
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
    if (o.help) {
        WriteAll(out, CheckUsageText());
        return kExitWorking;
    }
    if (o.version) {
        WriteAll(out, VersionText());
        return kExitWorking;
    }
    std::vector<std::string> inputs = o.inputs;
    if (inputs.empty()) inputs.push_back("-");
    for (const std::string& input : inputs) {
        if (input == "-") continue;
        const std::string reason = Unreadable(input);
        if (!reason.empty()) {
            std::fprintf(err, "vantor: cannot read %s: %s\n", input.c_str(), reason.c_str());
            return kExitUsage;
        }
    }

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
    if (o.save && claimListFile && !claimListFile()) {
        std::fprintf(err, "vantor: the Vantor window is running and would overwrite the list file at exit; "
                          "close it, or leave out --save\n");
        return kExitUsage;
    }

    // As the window does at start: the workers need a descriptor each.
    RaiseDescriptorLimit();
    CProxyList list;
    std::atomic<int> busy{kBusyIdle};
    CCheckHost host(list, settings, busy, err);
    CListModel model(list, settings, host, host, ListModelPaths::Default(), SettingsTextFetcher(settings));
    host.SetModel(&model);

    for (const std::string& input : inputs) {
        const int added = input == "-" ? model.ImportProxies(ReadAll(in), kImportText)
                                       : model.ImportProxies(input, kImportFile);
        if (added < 0) return kExitUsage;  // the import has said why
    }
    if (list.view.empty()) {
        host.ErrorLine("no proxies found in the input");
        return kExitNoneWorking;
    }

    bool stopped = false;
    std::string lastTested;
    {
        StopSignals signals;
        CTestRun run(list, settings, busy, host, host);
        if (o.workerGapMs) run.SetWorkerStartGap(std::chrono::milliseconds(*o.workerGapMs));
        run.TestAll();
        CCheckProgress progress(err, host.ErrorLock());
        while (busy.load() != kBusyIdle) {
            if (signals.Wait(100) && !stopped) {
                stopped = true;
                run.Stop();
            }
            progress.Update(host.Done(), host.PassSize(), list.working.load());
        }
        run.Shutdown();
        lastTested = run.LastTested();
        list.lastTestTime = lastTested;
        progress.Finish(static_cast<int>(list.view.size()), list.working.load(), stopped);
    }

    std::vector<CProxyRecord*> records;
    records.reserve(list.view.size());
    bool anyWorking = false;
    for (CProxyRecord* r : list.view) {
        const bool works = r->status == kStatusGood;
        anyWorking |= works;
        if (works || !o.onlyWorking) records.push_back(r);
    }
    if (o.json) {
        std::string text;
        for (const CProxyRecord* r : records) text += ProxyJsonLine(*r);
        WriteAll(out, text);
    } else {
        const ExportOptions e = OutputOptions(o, settings, records);
        const bool testAnon = settings.TestAnon != 0;
        WriteAll(out, BuildExportText(BuildExportCategories(records, e.country, e.speed, testAnon), e,
                                      ExportTitleFrom(settings, lastTested), testAnon)
                          .text);
    }
    std::fflush(out);
    if (o.save && !SaveToListFile(list.view, settings, lastTested, host)) return kExitUsage;
    if (host.NetworkFailed()) return kExitNoneWorking;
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
    if (first == "--help" || first == "-h") {
        std::fputs(ProgramUsageText().c_str(), stdout);
        status = 0;
        return true;
    }
    if (first == "--version") {
        std::fputs(VersionText().c_str(), stdout);
        status = 0;
        return true;
    }
    return false;
}
