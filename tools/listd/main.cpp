// vantor-listd: the list service of the vendor web site, with the judge and
// vendor pages that Vantor asks the same host for.
//
//   vantor-listd --lists DIR [--listen ADDR:PORT] [--require-version N]
//                [--speed-keyword WORD] [--port-file FILE]
//
// DIR holds the operator's list files (normal.txt, premium.txt, google.txt,
// https.txt); each is read again when it changes.  Point Vantor at the
// service with VendorSite=ADDR:PORT in VNT_Setting.ini.
#include <cerrno>
#include <cstdio>
#include <string>

#include "ServeLists.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: vantor-listd --lists DIR [--listen ADDR:PORT] [--require-version N]\n"
                 "                    [--speed-keyword WORD] [--port-file FILE]\n"
                 "  --lists            folder of normal.txt, premium.txt, google.txt, https.txt\n"
                 "  --listen           IPv4 address and port (default 127.0.0.9:0, 0 = any free port)\n"
                 "  --require-version  clients below this version get \"#update\" (default 110)\n"
                 "  --speed-keyword    word the speed page carries (default %s)\n"
                 "  --port-file        file that receives the chosen port\n",
                 LabServer::kDefaultSpeedKeyword);
}

bool ParseVersion(const char* text, int& version) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 1000000) return false;
    version = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = LabServer::kDefaultAddress;
    int port = 0;
    std::string keyword = LabServer::kDefaultSpeedKeyword;
    std::string portFile;
    std::string lists;
    int requiredVersion = 110;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--listen" && hasValue) {
            if (!ParseListenAddress(argv[++i], address, port)) {
                std::fprintf(stderr, "vantor-listd: --listen wants ADDR:PORT, got \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (arg == "--lists" && hasValue) {
            lists = argv[++i];
        } else if (arg == "--require-version" && hasValue) {
            if (!ParseVersion(argv[++i], requiredVersion)) {
                std::fprintf(stderr, "vantor-listd: --require-version wants a number, got \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (arg == "--speed-keyword" && hasValue) {
            keyword = argv[++i];
        } else if (arg == "--port-file" && hasValue) {
            portFile = argv[++i];
        } else {
            Usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    if (lists.empty()) {
        Usage();
        return 2;
    }

    CListService service(lists, requiredVersion);
    LabServer server(address, port);
    server.SetSpeedKeyword(keyword);
    ServeLists(server, service);
    return ServeUntilStopped(server, portFile, "vantor-listd", ", lists from " + lists);
}
