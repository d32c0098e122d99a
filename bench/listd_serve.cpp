// The list service under load on loopback: requests per second for the
// normal list (about 1 MB of gzip) with wrk and 64 connections, beside nginx
// serving the very same reply as a static file in the same run; then the
// service's resident memory while 2,000 clients download that list slowly
// at once, and after they are gone.
//   target: at least 0.8 x nginx; at most 64 MB above the list's own size,
//   and back down afterwards.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DescriptorLimit.h"
#include "ListService.h"
#include "support/ListdProcess.h"
#include "support/PrivateNginx.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kListPath[] = "/getproxylist.php?v=110&type=normal";
constexpr char kWrk[] = "/usr/bin/wrk";

// Random "a.b.c.d:port" lines, enough for an encoded reply of about 1 MB.
std::string MakeNormalList() {
    std::mt19937 random(5);
    std::string text;
    char line[32];
    while (CListService::EncodedReply(text, 0).size() < 1000000) {
        for (int i = 0; i < 20000; ++i) {
            const unsigned r = random();
            std::snprintf(line, sizeof line, "%u.%u.%u.%u:%u\n", r >> 24, (r >> 16) & 255, (r >> 8) & 255, r & 255,
                          static_cast<unsigned>(random() % 65536));
            text += line;
        }
    }
    return text;
}

// Requests per second wrk reports for url, or 0.
double WrkRate(const std::string& url) {
    const std::string command = std::string(kWrk) + " -t2 -c64 -d8s '" + url + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    double rate = 0;
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe.get()))
        if (std::sscanf(line, "Requests/sec: %lf", &rate) == 1) break;
    return rate;
}

double Mb(long kb) { return kb / 1024.0; }

// 2,000 clients, twenty from each of a hundred loopback addresses, ask for
// the list and read 2 kB of it every 100 ms for seconds; the service's
// resident memory is sampled meanwhile.
void SlowDownloads(const ListdProcess& listd, long listKb) {
    const long before = listd.ResidentKb();
    std::vector<int> clients;
    const std::string request = std::string("GET ") + kListPath + " HTTP/1.1\r\nHost: lists\r\n\r\n";
    for (int source = 1; source <= 100; ++source)
        for (int i = 0; i < 20; ++i) {
            const int fd = ConnectFrom("127.0.4." + std::to_string(source), listd.Address(), listd.Port(), 8192);
            if (fd < 0) continue;
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            fcntl(fd, F_SETFL, O_NONBLOCK);
            clients.push_back(fd);
        }
    long peak = before;
    int peakOpen = 0;
    char buffer[2048];
    long received = 0;
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
        for (int fd : clients) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) received += n;
        }
        peak = std::max(peak, listd.ResidentKb());
        peakOpen = std::max(peakOpen, listd.OpenDescriptors());
        std::this_thread::sleep_for(100ms);
    }
    for (int fd : clients) close(fd);
    std::this_thread::sleep_for(2s);
    const long after = listd.ResidentKb();
    // A reply the kernel's socket buffers take whole leaves the service
    // early; the descriptors show how many it held at most.
    std::printf("\n2,000 slow downloads of the %.2f MB list (%zu connected, at most %d descriptors open in the "
                "service, %.1f MB read in 10 s)\n",
                Mb(listKb), clients.size(), peakOpen, received / 1048576.0);
    std::printf("  resident before   %7.1f MB\n", Mb(before));
    std::printf("  resident peak     %7.1f MB  (%.1f MB above before; target <= 64 MB above the list's size)\n",
                Mb(peak), Mb(peak - before));
    std::printf("  resident after    %7.1f MB  (2 s after the clients left)\n", Mb(after));
}

}  // namespace

int main() {
    // The slow clients need a descriptor each.
    RaiseDescriptorLimit();
    if (ListdProcess::Program().empty() || access(kWrk, X_OK) != 0 || access(PrivateNginx::kProgram, X_OK) != 0) {
        std::fprintf(stderr, "needs VANTOR_BUILD_DIR (the build folder with vantor-listd), %s and %s\n", kWrk,
                     PrivateNginx::kProgram);
        return 2;
    }
    TempDir lists;
    WriteWholeFile(lists.File("normal.txt"), MakeNormalList());
    // nginx serves the service's own reply, made once here, as a file.
    TempDir site;
    CListService service(lists.Path());
    const std::string reply = *service.Answer("v=110&type=normal").body;
    WriteWholeFile(site.File("normal.reply"), reply);

    // wrk is one client address with 64 connections, and the slow clients
    // are 2,000: the limits are raised for both, the rest stay as shipped.
    ListdProcess listd;
    if (!listd.Start({"--lists", lists.Path(), "--listen", "127.0.0.9:0", "--max-connections", "4096",
                      "--max-per-address", "128"})) {
        std::fprintf(stderr, "vantor-listd did not start: %s\n", listd.Output().c_str());
        return 1;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    PrivateNginx nginx;
    const std::string server = "    sendfile on;\n    tcp_nopush on;\n    keepalive_requests 1000000;\n"
                               "    location = /getproxylist.php {\n      default_type application/octet-stream;\n"
                               "      root " + site.Path() + ";\n      try_files /normal.reply =404;\n    }\n";
    if (!nginx.Start("127.0.28.2", "", server, static_cast<int>(cores))) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.ErrorLog().c_str());
        return 1;
    }
    std::printf("normal list: %.2f MB of text, reply %zu bytes (gzip); %u serving threads, %u nginx workers\n",
                ReadWholeFile(lists.File("normal.txt")).size() / 1048576.0, reply.size(), cores, cores);
    // Other work on the machine moves both figures: the two take turns,
    // and each round is shown.
    std::printf("wrk -t2 -c64 -d8s, three rounds in turn, best kept\n");
    double ours = 0, theirs = 0;
    for (int round = 1; round <= 3; ++round) {
        const double fromListd = WrkRate("http://" + listd.Site() + kListPath);
        const double fromNginx = WrkRate("http://" + nginx.Site() + kListPath);
        std::printf("  round %d: vantor-listd %.0f/s, nginx %.0f/s\n", round, fromListd, fromNginx);
        ours = std::max(ours, fromListd);
        theirs = std::max(theirs, fromNginx);
    }
    nginx.Stop();
    std::printf("  %-28s %10.0f requests/s  %8.0f MB/s\n", "vantor-listd", ours, ours * reply.size() / 1e6);
    std::printf("  %-28s %10.0f requests/s  %8.0f MB/s\n", "nginx, same file (sendfile)", theirs,
                theirs * reply.size() / 1e6);
    std::printf("  ratio %.2f x nginx (target >= 0.8)\n", theirs > 0 ? ours / theirs : 0.0);

    SlowDownloads(listd, static_cast<long>(reply.size() / 1024));
    return 0;
}
