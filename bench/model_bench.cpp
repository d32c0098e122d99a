// Figures of the proxy list model on large inputs: the import pattern search
// side by side with ripgrep, a whole import of a 100 MB mixed text, and sort
// and duplicate removal at 1,000,000 records.  The list file and the memory
// per record have their own benchmark beside their floors (list_file.cpp).
// Data goes to /tmp/vantor-model-bench and is removed at the end.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "QuietListHost.h"
#include "doubles/RecordingUi.h"
#include "model/ListModel.h"
#include "model/ProxyPatterns.h"
#include "platform/Paths.h"
#include "settings/Settings.h"

namespace {

// The pattern is a dotted address, a colon, space or tab, and a 2 to 5 digit port. After that
// comes an optional #, space or tab and two capitals or hyphens. The string is given to rg inside
// single quotes, so it must contain no single quote.
constexpr char kGeneralPattern[] = R"((\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}[: \t]\d{2,5})([# \t]([A-Z-]{2}))?)";
// 100u << 20 is 104,857,600 bytes. The generated text stops at the first line that reaches this
// size.
constexpr size_t kTextBytes = 100u << 20;
constexpr size_t kRecords = 1000000;
constexpr int kRuns = 3;

// Wall time and the CPU time this process spent: on a shared machine the
// second shows what the work costs when it has a core to itself.
struct Stopwatch {
    // The clock starts at construction. Assigning a new Stopwatch, as done during the import,
    // restarts it.
    Stopwatch() : wall(std::chrono::steady_clock::now()), cpu(CpuSeconds()) {}
    // This is the CPU time of all threads in the process, so a search or sort that runs on several
    // threads can show more CPU than wall time.
    static double CpuSeconds() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return ts.tv_sec + ts.tv_nsec / 1e9;
    }
    std::string Text() const {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f s (cpu %.3f s)",
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
                      CpuSeconds() - cpu);
        return text;
    }
    std::chrono::steady_clock::time_point wall;
    double cpu;
};

// The fastest of several runs.
struct Best {
    // Both times run from t's construction to this call, and cpu is kept only from the fastest
    // run.
    void Take(const Stopwatch& t) {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t.wall).count();
        const double cpu = Stopwatch::CpuSeconds() - t.cpu;
        if (wall < bestWall) {
            bestWall = wall;
            bestCpu = cpu;
        }
    }
    std::string Text() const {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f s (cpu %.3f s)", bestWall, bestCpu);
        return text;
    }
    double bestWall = 1e9;
    double bestCpu = 0;
};

// RUSAGE_CHILDREN counts only children that have ended and been waited for. std::system waits, so
// the difference around one call is the CPU of rg plus the shell that starts it.
double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// The first octet is 1 to 223 and the other three are 0 to 255.
std::string Address(std::mt19937& random) {
    return std::to_string(random() % 223 + 1) + "." + std::to_string(random() % 256) + "." +
           std::to_string(random() % 256) + "." + std::to_string(random() % 256);
}

const char* const kPorts[] = {"80", "8080", "3128", "8000", "1080", "8888", "443", "53281", "65535", "9999"};

// Proxy lines in several layouts, HTML table rows and prose, about a third each.
std::string MixedText(size_t bytes) {
    // The fixed seed makes the same 100 MB text on every run.
    std::mt19937 random(2026);
    static const char* const kWords[] = {"proxy", "list", "the",   "server", "fast", "anonymous", "of",    "and",
                                         "version", "2.0", "port", "elite",  "3.14", "updated",   "daily", "in"};
    std::string text;
    // The loop can overshoot the size by at most one item, and the 256 extra bytes cover it, so
    // the string is not reallocated.
    text.reserve(bytes + 256);
    while (text.size() < bytes) {
        // Out of six draws, two give "address:port", one gives a tab and " US", one gives an HTML
        // row and two give a prose line.
        switch (random() % 6) {
        case 0:
        case 1:
            text += Address(random) + ":" + kPorts[random() % 10] + "\r\n";
            break;
        case 2:
            text += Address(random) + "\t" + kPorts[random() % 10] + " US\r\n";
            break;
        case 3:
            text += "<tr><td>" + Address(random) + "</td><td>" + kPorts[random() % 10] +
                    "</td><td>Germany</td><td>elite</td></tr>\n";
            break;
        default:
            for (int w = 0; w < 12; ++w) {
                text += kWords[random() % 16];
                text += ' ';
            }
            // The prose has dotted numbers such as "3.14" and "5.12.2026.", but none of them has
            // four parts followed by a port.
            text += "on " + std::to_string(random() % 31 + 1) + ".12.2026.\n";
            break;
        }
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the "\r\n" line endings byte for byte.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The fixed seed 99 makes the same list each time. Records go to master through Append only, and
// view is filled later by ShowAllRefresh.
void FillList(CProxyList& list, size_t count) {
    std::mt19937 random(99);
    list.master.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto record = std::make_unique<CProxyRecord>();
        record->SetIp(Address(random));
        record->SetPort(kPorts[random() % 10]);
        const unsigned roll = random() % 10;
        // Rolls 0 to 5 give bad (60%), 6 to 8 give good (30%) and 9 gives unknown (10%). Latency
        // is -1 for bad, -2 for unknown and 0 to 9,999 for good. Only bad records get anonymity
        // -1.
        record->status = roll < 6 ? kStatusBad : (roll < 9 ? kStatusGood : kStatusUnknown);
        record->latency = roll < 6 ? -1 : (roll < 9 ? static_cast<int>(random() % 10000) : -2);
        record->anonymity = roll < 6 ? -1 : static_cast<int>(random() % 3 + 1);
        record->country = static_cast<int>(random() % 256);
        list.Append(std::move(record));
    }
}

}  // namespace

int main() {
    const std::string folder = "/tmp/vantor-model-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string countryDatabase = ProgramFolder() + "/ip2country.dat";
    std::printf("country database: %s\n", countryDatabase.c_str());

    CSettings settings;
    RecordingUi ui;
    QuietListHost host;
    const ListModelPaths paths{folder + "/list.dat", CountryDataFiles{"", "", countryDatabase},
                               ProgramFolder() + "/DangerousIP.dat"};

    // --- 1,000,000 records -------------------------------------------------
    // Each figure is the best of a few runs: the machine is shared, and the
    // best run is the one that had a core and the memory bus to itself.
    {
        auto list = std::make_unique<CProxyList>();
        CListModel model(*list, settings, ui, host, paths, {});
        FillList(*list, kRecords);
        // The refresh fills the view before the sorts and is not timed.
        model.ShowAllRefresh();

        const std::vector<CProxyRecord*> unsorted = list->master;
        // Each tuple gives a column, the flag passed to SortByColumn and the printf format. Column
        // 4 is timed both without and with the flag.
        for (const auto& [column, logFlag, what] :
             {std::tuple{4, false, "sort by speed:   %s (quicksort only)\n"},
              std::tuple{4, true, "sort by speed:   %s (header click: with the log line and the show-all refresh)\n"},
              std::tuple{1, false, "sort by address: %s (quicksort only)\n"},
              std::tuple{5, false, "sort by country: %s (counting sort only)\n"}}) {
            Best sort;
            for (int run = 0; run < kRuns; ++run) {
                list->master = unsorted;
                Stopwatch t;
                model.SortByColumn(column, logFlag);
                sort.Take(t);
            }
            std::printf(what, sort.Text().c_str());
        }
    }
    {
        Best dedup;
        size_t withCopies = 0;
        size_t removed = 0;
        for (int run = 0; run < kRuns; ++run) {
            // A new list for each run is needed because RemoveDuplicates shrinks it.
            auto list = std::make_unique<CProxyList>();
            CListModel model(*list, settings, ui, host, paths, {});
            FillList(*list, kRecords);
            // The list is sorted by speed before the copies are added, and this sort is not timed.
            model.SortByColumn(4, false);
            // A tenth of the list again, ports written with a leading zero.
            std::mt19937 random(5);
            for (size_t i = 0; i < kRecords / 10; ++i) {
                // The indexes stay below kRecords, so only originals are copied, though one
                // original can be picked more than once. For example, port "8080" becomes "08080".
                const CProxyRecord* original = list->master[random() % kRecords];
                auto copy = std::make_unique<CProxyRecord>();
                copy->SetIp(original->ip);
                copy->SetPort(std::string("0") + original->port);
                list->Append(std::move(copy));
            }
            withCopies = list->master.size();
            Stopwatch t;
            model.RemoveDuplicates();
            dedup.Take(t);
            // The count also includes any duplicates that FillList produced on its own.
            removed = withCopies - list->master.size();
        }
        std::printf("remove duplicates: %s (%zu records, %zu removed, show-all refresh included)\n",
                    dedup.Text().c_str(), withCopies, removed);
    }

    // --- 100 MB mixed text ---------------------------------------------------
    const std::string textPath = folder + "/mixed.txt";
    WriteFile(textPath, MixedText(kTextBytes));
    {
        // Side by side, alternating, each reading the file from the page
        // cache: ripgrep prints every match (-o), we hand every match over.
        const std::string rg = std::string("rg -o --no-filename --no-line-number '") + kGeneralPattern + "' " +
                               textPath + " > " + folder + "/rg.out";
        // This first rg call is not timed. It also loads the file into the page cache for the
        // timed runs.
        if (std::system(rg.c_str()) != 0) std::printf("rg failed\n");
        double rgBest = 1e9, rgBestCpu = 0;
        Best ours, oursInMemory;
        size_t matches = 0;
        for (int run = 0; run < kRuns; ++run) {
            const double childCpu = ChildCpuSeconds();
            const auto wall = std::chrono::steady_clock::now();
            if (std::system(rg.c_str()) != 0) std::printf("rg failed\n");
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
            if (seconds < rgBest) {
                rgBest = seconds;
                rgBestCpu = ChildCpuSeconds() - childCpu;
            }

            Stopwatch t;
            // The buffer is sized to the file and then cut to the bytes actually read, so a short
            // or failed read searches only those bytes.
            std::string text(std::filesystem::file_size(textPath), '\0');
            FILE* in = std::fopen(textPath.c_str(), "rb");
            const size_t got = in ? std::fread(text.data(), 1, text.size(), in) : 0;
            if (in) std::fclose(in);
            text.resize(got);
            // This stopwatch starts after the read, so oursInMemory leaves out the file read and
            // ours includes it.
            Stopwatch search;
            // The callback does nothing, so only the count of matches leaves the search.
            matches = ForEachProxyMatch(ProxyPattern::kGeneral, text, [](const ProxyMatch&) {});
            oursInMemory.Take(search);
            ours.Take(t);
        }
        std::ifstream rgOut(folder + "/rg.out");
        size_t rgLines = 0;
        // rg -o prints each match on its own line, so counting lines gives its number of matches.
        for (std::string line; std::getline(rgOut, line);) ++rgLines;
        std::printf("rg -o:           %.3f s (cpu %.3f s, a child process), %zu matches (same pattern, same file)\n",
                    rgBest, rgBestCpu, rgLines);
        std::printf("pattern search:  %s, %zu matches (PCRE2 JIT, reading the file included)\n", ours.Text().c_str(),
                    matches);
        std::printf("pattern search:  %s (the search alone, text in memory)\n", oursInMemory.Text().c_str());
    }
    {
        ui.SetDefaultAnswer(false);  // the big-file question: keep the pattern search
        Best whole, lookup, refresh;
        int count = 0;
        for (int run = 0; run < kRuns; ++run) {
            auto list = std::make_unique<CProxyList>();
            CListModel model(*list, settings, ui, host, paths, {});
            Stopwatch t;
            count = model.ImportProxies(textPath, kImportFile);
            whole.Take(t);
            // The same stopwatch is restarted for each stage after the import.
            t = Stopwatch();
            // The lookup and the refresh run again on the list that was just imported, timing
            // these parts alone.
            model.LookUpCountries();
            lookup.Take(t);
            t = Stopwatch();
            model.ShowAllRefresh();
            refresh.Take(t);
        }
        std::printf("whole import:    %s, %d records (read, search, records, country lookup, show-all refresh)\n",
                    whole.Text().c_str(), count);
        std::printf("  its country lookup of the list alone: %s\n", lookup.Text().c_str());
        std::printf("  its show-all refresh alone: %s\n", refresh.Text().c_str());
    }
    std::filesystem::remove_all(folder);
    return 0;
}
