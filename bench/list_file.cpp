// The list file of 1,000,000 records beside its floor, the MD5 digest the
// file carries: save and load against `md5sum` of the same file, timed in
// the same run; and the resident memory a record takes in the list beside
// the bytes the file holds for it.  Data goes to /tmp/vantor-list-bench.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "MillionRecords.h"
#include "QuietListHost.h"
#include "doubles/RecordingUi.h"
#include "model/ListFile.h"
#include "model/ListModel.h"
#include "settings/Settings.h"

// posix_spawnp below is handed this process's environment, so md5sum sees the same PATH and locale
// as the benchmark.
extern char** environ;

namespace {

// Each of save, md5sum, load and load-with-refresh runs this many times, and Best keeps only the
// fastest run.
constexpr int kRuns = 5;

// The CPU clock covers every thread of this process, so it counts the worker threads of Save and
// Load but not md5sum, which runs as a separate child.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The fastest of several runs, with the CPU time of all this process's
// threads in that run: on a shared machine the fastest run is the one that
// had the cores to itself.
struct Best {
    // Starting wall at 1e9 means the first run always replaces it, so wall and cpu are never left
    // at their starting values.
    double wall = 1e9, cpu = 0;
    void Time(const std::function<void()>& work) {
        const double cpu0 = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // cpu is taken only when wall improves, so the printed pair comes from one run and is not
        // the lowest CPU over all runs.
        if (seconds < wall) {
            wall = seconds;
            cpu = ProcessCpuSeconds() - cpu0;
        }
    }
};

// In /proc/self/statm the first field is the total size in pages and the second is the resident
// pages. Multiplying by the page size gives bytes, for example 25,000 pages at 4,096 bytes is
// about 102 MB. An unreadable file or a failed parse gives 0.
long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// md5sum of the file, its output to /dev/null.
void Md5sum(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The digest goes to /dev/null so it adds no lines to the report, while md5sum's errors still
    // reach the terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("md5sum"), const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawnp finds md5sum on PATH. A nonzero or abnormal exit is reported, but its time
    // still counts toward the best.
    if (posix_spawnp(&child, "md5sum", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("md5sum failed\n");
    } else {
        std::printf("md5sum did not start\n");
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

int main() {
    const std::string folder = "/tmp/vantor-list-bench";
    // Clearing the folder first keeps a list.dat from an earlier run from being loaded or
    // measured.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CSettings settings;
    RecordingUi ui;
    QuietListHost host;
    const ListModelPaths paths{folder + "/list.dat", CountryDataFiles{}, ""};

    // The baseline is taken before the list exists. For example, 60 MB of growth over 1,000,000
    // records gives 60 bytes per record.
    const long before = ResidentBytes();
    auto list = std::make_unique<CProxyList>();
    bench::Fill(*list);
    // Copying the master pointers into view makes the measured memory include both lists, as the
    // report says.
    list->view = list->master;
    const double residentPerRecord = static_cast<double>(ResidentBytes() - before) / bench::kRecords;

    CListFileStore store(paths.listFile);
    Best save;
    // Every run rewrites the same file, and its size is read after the last save.
    for (int run = 0; run < kRuns; ++run) save.Time([&] { store.Save(*list); });
    const double fileBytes = static_cast<double>(std::filesystem::file_size(paths.listFile));

    Best md5sum;
    // md5sum runs after the saves, so it reads a file that is already in the page cache. Load does
    // the same.
    for (int run = 0; run < kRuns; ++run) md5sum.Time([&] { Md5sum(paths.listFile); });

    Best load;
    size_t loaded = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh list for each run keeps a load from adding to records left by an earlier one.
        // Freeing it at the end of the iteration is not timed.
        auto into = std::make_unique<CProxyList>();
        load.Time([&] { store.Load(*into, ui); });
        loaded = into->master.size();
    }
    Best loadShown;
    for (int run = 0; run < kRuns; ++run) {
        auto into = std::make_unique<CProxyList>();
        // Building the model is not timed; only LoadListFile is inside the measurement.
        CListModel model(*into, settings, ui, host, paths, {});
        loadShown.Time([&] { model.LoadListFile(); });
    }

    std::printf("list file: %d records, %.1f MB, %.1f bytes per record\n", bench::kRecords, fileBytes / 1e6,
                fileBytes / bench::kRecords);
    std::printf("md5sum of the same file:  %.3f s (best of %d, a child process reading the page cache)\n",
                md5sum.wall, kRuns);
    // The ratio divides by the best md5sum time. For example, a 0.90 s save against a 0.60 s
    // md5sum prints 1.50x, just at the target.
    std::printf("save list.dat:            %.3f s (cpu %.3f s of all threads) = %.2fx md5sum (target <= 1.5x; "
                "encoded, written, digested, flushed to disk)\n",
                save.wall, save.cpu, save.wall / md5sum.wall);
    std::printf("load list.dat:            %.3f s (cpu %.3f s of all threads) = %.2fx md5sum (target <= 1.5x; "
                "%zu records mapped, digested, checked and listed)\n",
                load.wall, load.cpu, load.wall / md5sum.wall, loaded);
    std::printf("  with the show-all refresh of the window's load: %.3f s = %.2fx md5sum\n", loadShown.wall,
                loadShown.wall / md5sum.wall);
    // The resident growth per record is set against both the file's bytes per record and
    // sizeof(CProxyRecord). The resident figure includes heap overhead and the two pointer lists.
    std::printf("resident memory: %.1f bytes per record at %d records (growth of the resident set while the "
                "records are made and listed in the master and view lists; target <= 80); the list file holds "
                "%.1f bytes per record, the record itself takes %zu\n",
                residentPerRecord, bench::kRecords, fileBytes / bench::kRecords, sizeof(CProxyRecord));
    // The folder is removed only on a normal return.
    std::filesystem::remove_all(folder);
    return 0;
}
