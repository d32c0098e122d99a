// vantor-labserver: the project's own judge and vendor pages on loopback,
// for running Vantor against a lab instead of the web.
//
//   vantor-labserver [--listen ADDR:PORT] [--speed-keyword WORD] [--port-file FILE]
//                    [--tls-listen ADDR:PORT --tls-cert FILE --tls-key FILE] [--smtp-listen ADDR:PORT]
//
// PORT 0 picks a free port.  Once listening it prints one line
// "listening on ADDR:PORT" (and writes PORT to FILE when asked), then serves
// until SIGINT or SIGTERM.  Pages: /azenv.php, /vntjudge.php,
// /proxyjudge.html, /check_against.html, /speed.html, /tls.html, /ip,
// /vnt_version.html.  --tls-listen serves the same pages over TLS with the
// PEM certificate chain and key given; --smtp-listen greets as a mail server.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ListenAddress.h"
#include "support/LabServer.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: vantor-labserver [--listen ADDR:PORT] [--speed-keyword WORD] [--port-file FILE]\n"
                 "  --listen         IPv4 address and port to serve on (default 127.0.0.9:0, 0 = any free port)\n"
                 "  --speed-keyword  word the speed page carries (default %s)\n"
                 "  --port-file      file that receives the chosen port\n"
                 "  --tls-listen     also serve the pages over TLS here (needs --tls-cert and --tls-key, PEM)\n"
                 "  --smtp-listen    also greet as a mail server (\"220 ...\") here\n",
                 LabServer::kDefaultSpeedKeyword);
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = LabServer::kDefaultAddress;
    int port = 0;
    std::string keyword = LabServer::kDefaultSpeedKeyword;
    std::string portFile;
    std::string tlsListen, tlsCert, tlsKey, smtpListen;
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
        } else if ((arg == "--tls-listen" || arg == "--smtp-listen") && hasValue) {
            std::string& target = arg == "--tls-listen" ? tlsListen : smtpListen;
            target = argv[++i];
            std::string ignoredAddress;
            int ignoredPort = 0;
            if (!ParseListenAddress(target, ignoredAddress, ignoredPort)) {
                std::fprintf(stderr, "vantor-labserver: %s wants ADDR:PORT, got \"%s\"\n", arg.c_str(), argv[i]);
                return 2;
            }
        } else if (arg == "--tls-cert" && hasValue) {
            tlsCert = argv[++i];
        } else if (arg == "--tls-key" && hasValue) {
            tlsKey = argv[++i];
        } else {
            Usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    LabServer server(address, port);
    server.SetSpeedKeyword(keyword);
    auto addEndpoints = [&] {
        std::string extraAddress;
        int extraPort = 0;
        if (!tlsListen.empty()) {
            ParseListenAddress(tlsListen, extraAddress, extraPort);
            int bound = tlsCert.empty() || tlsKey.empty() ? 0 : server.AddTlsListener(extraAddress, extraPort, tlsCert, tlsKey);
            if (bound == 0) {
                std::fprintf(stderr, "vantor-labserver: cannot serve TLS on %s with the certificate \"%s\" and key \"%s\"\n",
                             tlsListen.c_str(), tlsCert.c_str(), tlsKey.c_str());
                return false;
            }
            std::printf("tls on %s:%d\n", extraAddress.c_str(), bound);
        }
        if (!smtpListen.empty()) {
            ParseListenAddress(smtpListen, extraAddress, extraPort);
            int bound = server.AddListener(extraAddress, extraPort, LabServer::Behaviour::kSmtp);
            if (bound == 0) {
                std::fprintf(stderr, "vantor-labserver: cannot listen on %s: %s\n", smtpListen.c_str(), std::strerror(errno));
                return false;
            }
            std::printf("smtp on %s:%d\n", extraAddress.c_str(), bound);
        }
        return true;
    };
    return ServeUntilStopped(server, portFile, "vantor-labserver", "", addEndpoints);
}
