/*
 * Runs the lab server as a separate program from the build directory named in the environment, and
 * checks its command line. Each test skips when that variable is unset. The child's stdout is a
 * pipe read line by line, and each listener's line is parsed for its port. The running tests end
 * the child with SIGTERM and require exit status 0; the last test requires status 2 for a bad
 * --listen value.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/WebFetch.h"
#include "support/LabServer.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

namespace {

// The lab as a program: it says where it listens, serves, and ends on SIGTERM.
TEST(LabServerCommand, ListensServesAndEnds) {
    const char* buildDir = std::getenv("VANTOR_BUILD_DIR");
    if (!buildDir) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    std::string program = std::string(buildDir) + "/vantor-labserver";
    TempDir dir;
    std::string portFile = dir.File("port");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    // In the child, stdout goes into the pipe. _exit(127) is reached only if execl fails, and it
    // ends the child without running the parent's test cleanup.
    if (child == 0) {
        dup2(out[1], 1);
        execl(program.c_str(), program.c_str(), "--listen", "127.0.0.9:0", "--speed-keyword", "labword",
              "--port-file", portFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its copy of the write end, so fgets sees end of file if the child dies
    // instead of blocking for ever.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    std::string text = line;
    ASSERT_EQ(text.rfind("listening on 127.0.0.9:", 0), 0u) << text;
    std::string port = text.substr(23, text.find('\n') - 23);
    // The port file must hold the same port followed by a line feed.
    EXPECT_EQ(ReadWholeFile(portFile), port + "\n");
    std::string base = "http://127.0.0.9:" + port;
    EXPECT_NE(FetchUrlText(base + "/speed.html", true, 2, WebConnection{}).find("labword"), std::string::npos);
    // /ip answers with the address the client came from, the loopback address.
    EXPECT_EQ(FetchUrlText(base + "/ip", true, 2, WebConnection{}), "127.0.0.1");
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // SIGTERM must end the child normally, with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(stream);
}

// The next line of the program's output, without its line end.
std::string NextLine(FILE* stream) {
    char line[256] = {};
    if (!std::fgets(line, sizeof line, stream)) return {};
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Returns -1 when the connect fails. The 5-second receive limit makes a silent server fail the
// recv instead of hanging the test.
int ConnectTo(const std::string& address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        close(fd);
        return -1;
    }
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// The TLS and mail endpoints of the program: a page over TLS whose
// certificate verifies against the test authority, and a "220" greeting.
TEST(LabServerCommand, ServesTlsAndGreetsAsAMailServer) {
    const char* buildDir = std::getenv("VANTOR_BUILD_DIR");
    if (!buildDir) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    std::string program = std::string(buildDir) + "/vantor-labserver";
    TestCa ca("Vantor test authority");
    ASSERT_TRUE(ca.Ok());
    TestCa::Issued site = ca.Issue({"127.0.0.9"});
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        execl(program.c_str(), program.c_str(), "--listen", "127.0.0.9:0", "--tls-listen", "127.0.0.9:0", "--tls-cert",
              site.certFile.c_str(), "--tls-key", site.keyFile.c_str(), "--smtp-listen", "127.0.0.9:0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    ASSERT_EQ(NextLine(stream).rfind("listening on 127.0.0.9:", 0), 0u);
    std::string tls = NextLine(stream);
    std::string smtp = NextLine(stream);
    ASSERT_EQ(tls.rfind("tls on 127.0.0.9:", 0), 0u) << tls;
    ASSERT_EQ(smtp.rfind("smtp on 127.0.0.9:", 0), 0u) << smtp;

    int mail = ConnectTo("127.0.0.9", std::stoi(smtp.substr(18)));
    ASSERT_GE(mail, 0);
    char greeting[64] = {};
    // Reading at most sizeof - 1 bytes keeps the zero that ends the string.
    ASSERT_GT(recv(mail, greeting, sizeof greeting - 1, 0), 0);
    EXPECT_EQ(std::string(greeting), LabServer::kSmtpGreeting);
    close(mail);

    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // The peer is verified only against the test authority, and the certificate must match the IP
    // address 127.0.0.9.
    ASSERT_EQ(SSL_CTX_load_verify_locations(context, ca.CaFile().c_str(), nullptr), 1);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(context);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.9");
    int page = ConnectTo("127.0.0.9", std::stoi(tls.substr(17)));
    ASSERT_GE(page, 0);
    SSL_set_fd(ssl, page);
    ASSERT_EQ(SSL_connect(ssl), 1);
    const std::string request = "GET /tls.html HTTP/1.0\r\n\r\n";
    ASSERT_GT(SSL_write(ssl, request.data(), static_cast<int>(request.size())), 0);
    std::string reply;
    char buffer[4096];
    // Reads until SSL_read returns zero or less, which means the server has closed the connection
    // after its HTTP/1.0 reply.
    for (int n; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    EXPECT_NE(reply.find(LabServer::kTlsKeyword), std::string::npos) << reply;
    SSL_free(ssl);
    SSL_CTX_free(context);
    close(page);

    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(stream);
}

TEST(LabServerCommand, RefusesABadListenArgument) {
    const char* buildDir = std::getenv("VANTOR_BUILD_DIR");
    if (!buildDir) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    std::string command = std::string(buildDir) + "/vantor-labserver --listen nowhere 2>/dev/null";
    // std::system returns a wait status, so the WIF macros apply. The program must exit with 2 for
    // an address it cannot parse, and its error output is discarded.
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
