/*
 * Tests turning an install folder into the add-on's file URL, and starting a browser detached with
 * that URL as a single argument.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "switching/FirefoxAddon.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;

TEST(FirefoxAddonUrl, PercentEncodesTheFileUrl) {
    struct Case {
        const char* folder;
        const char* url;
    } cases[] = {
        {"C:\\Program Files\\Tool", "file:///C:/Program%20Files/Tool/vnt.xpi"},
        {"/opt/vantor", "file:///opt/vantor/vnt.xpi"},
        {"/home/ann/My Tools", "file:///home/ann/My%20Tools/vnt.xpi"},
        {"/srv/a_b~c", "file:///srv/a%5Fb%7Ec/vnt.xpi"},
        {"/srv/x;$(y)&z", "file:///srv/x%3B%24%28y%29%26z/vnt.xpi"},
        {"/home/j\xc3\xb6rg", "file:///home/j%C3%B6rg/vnt.xpi"},
        {"/", "file:////vnt.xpi"},
    };
    for (const Case& c : cases) EXPECT_EQ(FirefoxAddonUrl(c.folder), c.url) << c.folder;
}

TEST(FirefoxLauncher, PassesTheUrlAsOneArgumentWithoutAShell) {
    TempDir dir("vantor-ff");
    std::string script = dir.File("firefox");
    std::string out = dir.File("args.txt");
    // A stand-in browser that writes each argument on its own line.
    ASSERT_TRUE(WriteWholeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out +
                                           ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n"));
    chmod(script.c_str(), 0700);
    // The folder text holds a $(touch ...) command substitution; the pwned file would appear only
    // if a shell interpreted the URL.
    std::string url = FirefoxAddonUrl("/srv/x;$(touch " + dir.File("pwned") + ")");
    ASSERT_TRUE(LaunchDetached(script, {url}));
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ReadWholeFile(out).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ReadWholeFile(out), url + "\n");
    EXPECT_TRUE(ReadWholeFile(dir.File("pwned")).empty());
    struct stat st;
    EXPECT_NE(stat(dir.File("pwned").c_str(), &st), 0);
}

TEST(FirefoxLauncher, MissingBrowserIsQuietlyNotStarted) {
    // A program that cannot be found makes LaunchDetached return false.
    EXPECT_FALSE(LaunchDetached("vantor-no-such-browser-here", {"file:///x/vnt.xpi"}));
}
