/*
 * Runs the built vantor-labserver as a child process and checks it from outside, with the test
 * skipped when VANTOR_BUILD_DIR is unset. The first test reads the child's stdout through a pipe
 * to learn the port chosen for a listen address with port 0, matches it against the port file,
 * fetches two pages, then sends SIGTERM and expects a clean exit with status 0. The second test
 * expects exit status 2 when the listen argument cannot be parsed.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/WebFetch.h"
#include "support/TempDir.h"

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
    if (child == 0) {
        // The child's stdout becomes the pipe, so the parent can read the server's "listening on"
        // line.
        dup2(out[1], 1);
        execl(program.c_str(), program.c_str(), "--listen", "127.0.0.9:0", "--speed-keyword", "labword",
              "--port-file", portFile.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the atexit handlers and stdio flushing the
        // child inherited from the test process.
        _exit(127);
    }
    // The parent closes its copy of the write end so fgets sees end of file if the child dies
    // without writing, instead of blocking.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    std::string text = line;
    ASSERT_EQ(text.rfind("listening on 127.0.0.9:", 0), 0u) << text;
    std::string port = text.substr(23, text.find('\n') - 23);
    EXPECT_EQ(ReadWholeFile(portFile), port + "\n");
    std::string base = "http://127.0.0.9:" + port;
    EXPECT_NE(FetchUrlText(base + "/speed.html", true, 2, WebConnection{}).find("labword"), std::string::npos);
    EXPECT_EQ(FetchUrlText(base + "/ip", true, 2, WebConnection{}), "127.0.0.1");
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
    int status = std::system(command.c_str());
    // std::system returns a wait status, so the exit code is read with the same macros as waitpid.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
