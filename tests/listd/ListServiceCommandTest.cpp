/*
 * Runs the built service program as a child process and talks to it over HTTP on a loopback
 * address. The first test learns the chosen port from the first line the child prints. It then
 * fetches lists and pages and replaces a list on disk. Finally it ends the child with SIGTERM and
 * expects a clean exit. The second test expects exit status 2 for each set of bad arguments. Both
 * tests skip when the build folder variable is unset.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/WebFetch.h"
#include "download/ListReply.h"
#include "support/TempDir.h"

namespace {

std::string Program() {
    const char* buildDir = std::getenv("VANTOR_BUILD_DIR");
    return buildDir ? std::string(buildDir) + "/vantor-listd" : std::string();
}

// The service as an operator runs it: lists from a folder, read again when
// they change; old clients told to update; the lab's pages beside them.
TEST(ListServiceCommand, ServesListsAndPagesAndEnds) {
    if (Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("premium.txt"), "1.1.1.1:80#1#US\n"));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    // The child sends its standard output into the pipe. _exit(127) ends it if exec fails, so the
    // child never runs the parent's test code.
    if (child == 0) {
        dup2(out[1], 1);
        execl(Program().c_str(), Program().c_str(), "--lists", dir.Path().c_str(), "--listen", "127.0.0.9:0",
              "--require-version", "110", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the parent's write end lets fgets see end of file if the child dies before printing.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    const std::string text = line;
    ASSERT_EQ(text.rfind("listening on 127.0.0.9:", 0), 0u) << text;
    const std::string site = text.substr(13, text.find(',') - 13);
    auto list = [&](int type) { return FetchUrlText(ListRequestUrl(site, "id", "", type), true, 5, WebConnection{}); };
    EXPECT_EQ(list(kListPremium), "#list\n1.1.1.1:80#1#US\n");
    ASSERT_TRUE(WriteWholeFile(dir.File("premium.new"), "2.2.2.2:8080#2#DE\n"));
    ASSERT_EQ(std::rename(dir.File("premium.new").c_str(), dir.File("premium.txt").c_str()), 0);
    EXPECT_EQ(list(kListPremium), "#list\n2.2.2.2:8080#2#DE\n");
    EXPECT_FALSE(ParseReplyHead(list(kListNormal)).hasList);
    // Version 100 is below the required 110, so the service answers with the update marker.
    std::string old = "http://" + site + "/getproxylist.php?v=100&id=x&email=&type=premium";
    EXPECT_EQ(FetchUrlText(old, true, 5, WebConnection{}), "#update\n");
    EXPECT_EQ(FetchUrlText("http://" + site + "/vnt_version.html", true, 5, WebConnection{}), "1.29");
    EXPECT_NE(FetchUrlText("http://" + site + "/proxyjudge.html", true, 5, WebConnection{}).find("/azenv.php"),
              std::string::npos);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(stream);
}

TEST(ListServiceCommand, RefusesBadArguments) {
    if (Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    // Each string starts with a space so that it joins onto the program path.
    for (const char* args : {"", " --lists /tmp --listen nowhere", " --lists /tmp --require-version x1"}) {
        SCOPED_TRACE(args);
        const int status = std::system((Program() + args + " 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    }
}

}  // namespace
