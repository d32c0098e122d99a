// vantor-listd: the list service of the vendor web site, with the judge and
// vendor pages that Vantor asks the same host for.  Usage: --help.
//
// DIR holds the operator's list files (normal.txt, premium.txt, google.txt,
// https.txt); each is read again when it changes.  Point Vantor at the
// service with VendorSite=ADDR:PORT in VNT_Setting.ini.
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "DescriptorLimit.h"
#include "HttpService.h"
#include "ServiceOptions.h"
#include "StopSignals.h"

namespace {

// Descriptors kept free of connections: the listener, the list files, the
// library's own event and wake-up descriptors, the standard streams.
constexpr unsigned long kSpareDescriptors = 32;
constexpr int kPoolFromSystem = 4096;

}  // namespace

int main(int argc, char** argv) {
    ServiceOptions options;
    std::string error;
    switch (ParseServiceOptions(argc, argv, options, error)) {
        case ParseResult::kHelp: std::fputs(ServiceUsage(ServiceOptions{}).c_str(), stdout); return 0;
        case ParseResult::kWrong:
            std::fprintf(stderr, "vantor-listd: %s\n%s", error.c_str(), ServiceUsage(ServiceOptions{}).c_str());
            return 2;
        case ParseResult::kRun: break;
    }

    // Past the descriptor limit a new connection could not even be
    // refused; the connection limit keeps clear of it.
    const unsigned long descriptors = RaiseDescriptorLimit();
    if (descriptors < options.limits.connections + kSpareDescriptors) {
        options.limits.connections = descriptors > 2 * kSpareDescriptors ? unsigned(descriptors - kSpareDescriptors) : 1;
        std::fprintf(stderr, "vantor-listd: %lu descriptors allowed: at most %u connections\n", descriptors,
                     options.limits.connections);
    }

    // A connection's memory pool (the head and then some) comes straight
    // from the system and goes back when the connection ends, instead of
    // staying with the C library after a crowd has left.
    mallopt(M_MMAP_THRESHOLD, kPoolFromSystem);
    BlockStopSignals();

    CListService lists(options.lists, options.requiredVersion);
    if (!lists.FolderOpen()) {
        std::fprintf(stderr, "vantor-listd: cannot open the lists folder %s: %s\n", options.lists.c_str(),
                     std::strerror(errno));
        return 1;
    }
    HttpService service(lists, options.limits, options.speedKeyword);
    if (!service.Start(options.address, options.port)) {
        std::fprintf(stderr, "vantor-listd: cannot listen on %s:%d: %s\n", options.address.c_str(), options.port,
                     std::strerror(errno));
        return 1;
    }
    if (!options.portFile.empty()) std::ofstream(options.portFile) << service.Port() << "\n";
    std::printf("listening on %s:%d, lists from %s\n", options.address.c_str(), service.Port(),
                options.lists.c_str());
    std::fflush(stdout);
    WaitForStopSignal();
    service.Stop();
    return 0;
}
