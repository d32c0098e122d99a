// The country lookup and its refresh.
//  1. Country lookup of 1,000,000 records through the MMDB reader (the data
//     beside the program) beside the legacy GeoIP lookup in the same run,
//     and the memory of each open database.
//  2. "Update country data" in the window: a 10 MB gzip database from a
//     loopback server, checked, put in place and 100,000 records looked up
//     again; how late the window's event loop runs meanwhile (a 10 ms timer
//     notes how far each tick comes after its due time).  Reference: curl
//     fetching and gzip unpacking the same file from the same server.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "EventLoopWatch.h"
#include "ListService.h"
#include "MillionRecords.h"
#include "common/CommandIds.h"
#include "doubles/RecordingUi.h"
#include "model/CountryDatabase.h"
#include "model/ListModel.h"
#include "platform/Paths.h"
#include "support/LabServer.h"
#include "support/MmdbWriter.h"
#include "ui/UiTestEnv.h"
#include "ui/download/CountryDataUpdater.h"

namespace {

using bench::Clock;
using bench::Ms;

// Reads glibc's count of bytes malloc has handed out and not yet freed; the difference between two
// readings is what the code between them kept on the heap.
long HeapBytes() { return static_cast<long>(mallinfo2().uordblks); }

// Seed 11 gives every run the same addresses. The first octet is 1 to 223 and the rest are 0 to
// 255; only the IP is set, so the records start with their default country.
std::vector<std::unique_ptr<CProxyRecord>> RandomRecords(int count) {
    std::mt19937 random(11);
    std::vector<std::unique_ptr<CProxyRecord>> records;
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto r = std::make_unique<CProxyRecord>();
        r->SetIp(std::to_string(random() % 223 + 1) + "." + std::to_string(random() % 256) + "." +
                 std::to_string(random() % 256) + "." + std::to_string(random() % 256));
        records.push_back(std::move(r));
    }
    return records;
}

struct LookupFigures {
    // Fastest of the five timed runs, in ms.
    double bestMs = 0;
    long heapOpen = 0;        // heap bytes the open database holds
    std::size_t mapped = 0;   // bytes of the file mapped while open
    int found = 0;            // records given a country
};

// The first block opens one database and looks up once, only to measure memory. The five timed
// runs that follow each build a fresh database, so each time includes opening it.
LookupFigures TimeLookup(const CountryDataFiles& files, const std::vector<CProxyRecord*>& records) {
    LookupFigures f;
    RecordingUi ui;
    {
        CCountryDatabase database(files, "", {});
        // Taken after construction, so only Open and the lookup count towards heapOpen, and
        // heapOpen keeps whatever CountriesOf still holds.
        const long before = HeapBytes();
        database.Open(CCountryDatabase::OwnAddress::kKeep);
        database.CountriesOf(records);
        f.heapOpen = HeapBytes() - before;
        // Only an MMDB database reports a mapped size, taken as the size of the file in use; the
        // legacy database leaves it at 0.
        if (database.InUse().kind == CountryDataInfo::Kind::kMmdb) f.mapped = std::filesystem::file_size(database.InUse().path);
    }
    // Any real run is shorter, so the first run always replaces this.
    f.bestMs = 1e9;
    for (int run = 0; run < 5; ++run) {
        CCountryDatabase database(files, "", {});
        const auto start = Clock::now();
        database.LookUpList(records, ui, CCountryDatabase::OwnAddress::kKeep);
        f.bestMs = std::min(f.bestMs, Ms(Clock::now() - start));
    }
    // Counts records whose country is positive after the last timed run.
    for (const CProxyRecord* r : records) f.found += r->country > 0;
    return f;
}

void LookupBench() {
    auto owned = RandomRecords(bench::kRecords);
    std::vector<CProxyRecord*> records;
    for (auto& r : owned) records.push_back(r.get());
    const std::string program = ProgramFolder();
    // The MMDB path fills the first slot and the legacy file the third, matching mmdb.shipped and
    // legacy.legacy below.
    const CountryDataFiles mmdb{program + "/countries.mmdb", "", ""};
    const CountryDataFiles legacy{"", "", program + "/ip2country.dat"};
    const CountryDataInfo mmdbInfo = DescribeCountryData(mmdb);
    // Without the MMDB file, neither lookup runs, the legacy one included.
    if (mmdbInfo.kind != CountryDataInfo::Kind::kMmdb) {
        std::printf("no countries.mmdb beside the program: run sh tools/install-deps.sh and build again\n");
        return;
    }
    std::printf("--- country lookup of %d random IPv4 records (best of 5, open included)\n", bench::kRecords);
    const LookupFigures m = TimeLookup(mmdb, records);
    const LookupFigures l = TimeLookup(legacy, records);
    std::printf("MMDB reader   %s (%s): %.3f s (target <= 0.3 s), %d records with a country; "
                "open database: %.1f MB file mapped, %.2f MB on the heap\n",
                mmdb.shipped.c_str(), CountryDataDateText(mmdbInfo.builtAt).c_str(), m.bestMs / 1000, m.found,
                m.mapped / 1048576.0, m.heapOpen / 1048576.0);
    std::printf("legacy GeoIP  %s (reference): %.3f s, %d records with a country; "
                "open database: %.2f MB on the heap (the whole file)\n",
                legacy.legacy.c_str(), l.bestMs / 1000, l.found, l.heapOpen / 1048576.0);
}

// A database of random /24 networks in 200 countries, large enough that its
// gzip form is about 10 MB.
std::string LargeDatabase(std::uint64_t builtAt) {
    static const char* const kCodes[] = {"US", "DE", "FR", "JP", "CN", "RU", "BR", "IN", "GB", "NL",
                                         "CA", "AU", "IT", "ES", "KR", "SE", "PL", "UA", "TR", "MX"};
    MmdbWriter writer(MmdbWriter::Layout::kCountryCode, builtAt);
    std::mt19937 random(5);
    for (int i = 0; i < 640000; ++i) {
        const std::uint32_t network = (random() % 223 + 1) << 24 | (random() & 0xffff) << 8;
        writer.Add(network, 24, kCodes[random() % std::size(kCodes)]);
    }
    return writer.Bytes();
}

int UpdateBench(int argc, char** argv) {
    TimedApplication app(argc, argv);
    constexpr int kListed = 100000;
    UiTestEnv env;
    // The build time is set 86400 s, one day, after the present clock.
    const std::string database = LargeDatabase(static_cast<std::uint64_t>(std::time(nullptr)) + 86400);
    const std::string gzipped = CListService::Gzip(database);
    LabServer lab("127.0.0.65");
    if (!lab.Start()) {
        std::printf("lab server did not start\n");
        return 1;
    }
    LabReply reply;
    reply.contentType = "application/gzip";
    reply.body = gzipped;
    lab.SetPage("/countries.mmdb.gz", reply);
    const std::string url = lab.Url("/countries.mmdb.gz");

    // The reference: curl and gzip on the same file.
    const auto curlStart = Clock::now();
    // system() returns the shell's status, and a pipeline exits with its last command's status,
    // here gzip's. Any nonzero value is printed as "(curl failed)".
    const int curlStatus = std::system(("curl -sf " + url + " | gzip -dc > /dev/null").c_str());
    const double curlMs = Ms(Clock::now() - curlStart);

    env.settings.CountryDataUrl = url;
    env.settings.CheckSystem = 1;
    env.WriteSettings();
    MainFrameOptions options = env.Options();
    Clock::time_point finished{};
    // The original prompt is copied before options.prompt is replaced. Capturing options.prompt
    // itself would make the new lambda call itself.
    auto answer = options.prompt;
    options.prompt = [&finished, answer](const QString& text, bool question) {
        // Each matching prompt overwrites finished, so the last one counts; the text is then
        // answered as before.
        if (text.startsWith(QStringLiteral("Country data updated"))) finished = Clock::now();
        return answer(text, question);
    };
    CMainFrame frame(options);
    frame.show();
    QApplication::processEvents();
    auto owned = RandomRecords(kListed);
    std::string text;
    for (const auto& r : owned) text += std::string(r->ip) + ":8080\r\n";
    frame.Model()->Paste(text);

    LoopLateness loop;
    // Its thread starts sleeping and measuring in the constructor.
    WakeUpLateness machine;
    app.measuring = true;
    const auto start = Clock::now();
    frame.OnCommand(ID_UPDATE_COUNTRY_DATA);
    // Started after OnCommand returns, so any work OnCommand does before returning lies outside
    // the lateness figures but inside the time measured from start.
    loop.Start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Checked every 20 ms. exec returns only once the updater has stopped and the busy count
        // is zero. If neither ever happened, exec would not return.
        if (!frame.CountryUpdater()->Running() && frame.Busy().load() == 0) app.quit();
    });
    watch.start(20);
    app.exec();
    app.measuring = false;
    loop.Stop();
    const auto [floorP99, floorWorst] = machine.Stop();
    std::printf("--- Update country data in the window: %.1f MB gzip (%.1f MB unpacked) from loopback, "
                "%d records listed\n",
                gzipped.size() / 1048576.0, database.size() / 1048576.0, kListed);
    // finished stays unset when no "Country data updated" prompt came; the prompt texts then show
    // what the window said instead.
    if (finished == Clock::time_point{}) {
        std::printf("the update did not finish: %s\n", qPrintable(env.PromptTexts().join(" | ")));
        return 1;
    }
    std::printf("replaced and looked up again: %.3f s (target <= 2 s); reference curl | gzip -dc of the same "
                "file: %.3f s%s\n",
                Ms(finished - start) / 1000, curlMs / 1000, curlStatus == 0 ? "" : " (curl failed)");
    // At sorts the figures in place. At(1.0) clamps to the last index, which is the worst. For 300
    // ticks, At(0.5) reads index 150.
    std::printf("event loop lateness over %zu ticks of 10 ms: median %.2f ms, worst %.2f ms (target <= 50 ms); "
                "longest single event of the window %.2f ms of CPU (%s); the machine's own wake-up lateness "
                "meanwhile (plain thread): p99 %.2f ms, worst %.2f ms\n",
                loop.lateness.size(), loop.At(0.5), loop.At(1.0), app.longestEventMs, app.longestEventWhat.c_str(),
                floorP99, floorWorst);
    frame.close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before UpdateBench builds the QApplication; the caller's choice of platform is kept.
    // LookupBench runs before any application object exists.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    LookupBench();
    return UpdateBench(argc, argv);
}
