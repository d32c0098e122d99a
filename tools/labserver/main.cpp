// vantor-labserver: the project's own judge and vendor pages on loopback,
// for running Vantor against a lab instead of the web.
//
//   vantor-labserver [--listen ADDR:PORT] [--speed-keyword WORD] [--port-file FILE]
//
// PORT 0 picks a free port.  Once listening it prints one line
// "listening on ADDR:PORT" (and writes PORT to FILE when asked), then serves
// until SIGINT or SIGTERM.  Pages: /azenv.php, /vntjudge.php,
// /proxyjudge.html, /check_against.html, /speed.html, /ip, /vnt_version.html.
#include <cstdio>
#include <string>

#include "support/LabServer.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: vantor-labserver [--listen ADDR:PORT] [--speed-keyword WORD] [--port-file FILE]\n"
                 "  --listen         IPv4 address and port to serve on (default 127.0.0.9:0, 0 = any free port)\n"
                 "  --speed-keyword  word the speed page carries (default %s)\n"
                 "  --port-file      file that receives the chosen port\n",
                 LabServer::kDefaultSpeedKeyword);
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = LabServer::kDefaultAddress;
    int port = 0;
    std::string keyword = LabServer::kDefaultSpeedKeyword;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--listen" && hasValue) {
            if (!ParseListenAddress(argv[++i], address, port)) {
                std::fprintf(stderr, "vantor-labserver: --listen wants ADDR:PORT, got \"%s\"\n", argv[i]);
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

    LabServer server(address, port);
    server.SetSpeedKeyword(keyword);
    return ServeUntilStopped(server, portFile, "vantor-labserver", {});
}
