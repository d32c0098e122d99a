/*
 * Tests the C++ side of the Firefox add-on link: the percent-encoded install URL, starting a
 * browser as a detached process with the URL as one argument, and which host state messages are
 * taken. It also covers the length-prefixed JSON frames sent to the add-on, the native host
 * manifest, and the minimum Firefox version in the add-on's manifest in the source tree. Each
 * table test runs every case and puts the failing input in the failure message.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <vector>
#include <cstring>
#include <optional>
#include <thread>

#include "browser/FirefoxAddon.h"
#include "browser/FirefoxHostProtocol.h"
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
    // The folder holds ';' and $(touch ...), which reach the launcher only in encoded form. The
    // checks below still require that the browser got the URL as exactly one argument and that the
    // pwned file never appears.
    std::string url = FirefoxAddonUrl("/srv/x;$(touch " + dir.File("pwned") + ")");
    ASSERT_TRUE(LaunchDetached(script, {url}));
    // The launched process is not waited for, so the test polls for up to 5 s. The script writes a
    // .tmp file and renames it, so a partly written file is never read.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ReadWholeFile(out).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ReadWholeFile(out), url + "\n");
    EXPECT_TRUE(ReadWholeFile(dir.File("pwned")).empty());
    struct stat st;
    // A failing stat shows the file does not exist at all, not merely that it is empty.
    EXPECT_NE(stat(dir.File("pwned").c_str(), &st), 0);
}

TEST(FirefoxLauncher, MissingBrowserIsQuietlyNotStarted) {
    // A browser name that cannot be found makes LaunchDetached return false instead of starting
    // anything.
    EXPECT_FALSE(LaunchDetached("vantor-no-such-browser-here", {"file:///x/vnt.xpi"}));
}

// A message is taken only as three CRLF-ended lines: the mode, a dotted-quad IPv4 address without
// leading zeros, and a port from 1 to 65535. An optional fourth line may give socks5 or socks4 in
// lower case. Mode 0 must carry '--' twice and no kind, and anything after the last line, a NUL
// byte included, is refused.
TEST(FirefoxHostProtocol, OnlyTheDescribedMessagesAreTaken) {
    struct Case {
        std::string message;
        std::optional<FirefoxProxyState> state;
    } cases[] = {
        {"1\r\n10.0.0.5\r\n3128\r\n", FirefoxProxyState{1, "10.0.0.5", 3128}},
        {"0\r\n--\r\n--\r\n", FirefoxProxyState{}},
        {"1\r\n255.255.255.255\r\n65535\r\n", FirefoxProxyState{1, "255.255.255.255", 65535}},
        {"1\r\n10.0.0.5\r\n3128", std::nullopt},
        {"1\n10.0.0.5\n3128\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n3128\r\n\r\n", std::nullopt},
        {"1\r\n10.0.0.256\r\n3128\r\n", std::nullopt},
        {"1\r\n10.0.0\r\n3128\r\n", std::nullopt},
        {"1\r\nproxy.example\r\n3128\r\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n0\r\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n65536\r\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n-1\r\n", std::nullopt},
        {"0\r\n10.0.0.5\r\n3128\r\n", std::nullopt},
        {"2\r\n--\r\n--\r\n", std::nullopt},
        {"1\r\n\"10.0.0.5\r\n3128\r\n", std::nullopt},
        // Leading zeros: other readers take 010 as octal 8.
        {"1\r\n010.0.0.1\r\n3128\r\n", std::nullopt},
        {"1\r\n10.0.0.01\r\n3128\r\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n03128\r\n", std::nullopt},
        {"1\r\n0.0.0.0\r\n80\r\n", FirefoxProxyState{1, "0.0.0.0", 80}},
        {"", std::nullopt},
        {std::string("0\r\n--\r\n--\r\n\0", 13), std::nullopt},
        // The kind of a SOCKS proxy as a fourth line; without it, HTTP.
        {"1\r\n10.0.0.5\r\n1080\r\nsocks5\r\n", FirefoxProxyState{1, "10.0.0.5", 1080, ProxyKind::kSocks5}},
        {"1\r\n10.0.0.5\r\n1080\r\nsocks4\r\n", FirefoxProxyState{1, "10.0.0.5", 1080, ProxyKind::kSocks4}},
        {"1\r\n10.0.0.5\r\n1080\r\nsocks5", std::nullopt},
        {"1\r\n10.0.0.5\r\n1080\r\nSOCKS5\r\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n1080\r\nsocks4a\r\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n1080\r\nhttp\r\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n1080\r\n\r\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n1080\r\nsocks5\r\nsocks5\r\n", std::nullopt},
        {"1\r\n10.0.0.5\r\n1080\r\nsocks5\r\n\r\n", std::nullopt},
        {"0\r\n--\r\n--\r\nsocks5\r\n", std::nullopt},
        {"1\r\n10.0.0.256\r\n1080\r\nsocks5\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        auto state = ParseFirefoxStateMessage(c.message);
        // ASSERT stops the test on a mismatch before an empty optional could be dereferenced. The
        // fields are compared only for accepted messages.
        ASSERT_EQ(state.has_value(), c.state.has_value()) << c.message;
        if (!state) continue;
        EXPECT_EQ(state->mode, c.state->mode);
        EXPECT_EQ(state->ip, c.state->ip);
        EXPECT_EQ(state->port, c.state->port);
        EXPECT_EQ(state->kind, c.state->kind) << c.message;
    }
}

TEST(FirefoxHostProtocol, NativeMessagesAndManifest) {
    // A frame is a 4-byte length, read with memcpy in host byte order, followed by that many bytes
    // of JSON text.
    std::string frame = FirefoxNativeMessage({1, "10.0.0.5", 3128});
    const std::string json = "{\"mode\":1,\"host\":\"10.0.0.5\",\"port\":3128}";
    uint32_t length = 0;
    std::memcpy(&length, frame.data(), 4);
    EXPECT_EQ(length, json.size());
    EXPECT_EQ(frame.substr(4), json);
    EXPECT_EQ(FirefoxNativeMessage({}).substr(4), "{\"mode\":0}");
    // A SOCKS proxy's kind travels as its scheme; an HTTP proxy's message
    // stays as it always was.
    EXPECT_EQ(FirefoxNativeMessage({1, "10.0.0.5", 1080, ProxyKind::kSocks5}).substr(4),
              "{\"mode\":1,\"host\":\"10.0.0.5\",\"port\":1080,\"kind\":\"socks5\"}");
    EXPECT_EQ(FirefoxNativeMessage({1, "10.0.0.5", 1080, ProxyKind::kSocks4}).substr(4),
              "{\"mode\":1,\"host\":\"10.0.0.5\",\"port\":1080,\"kind\":\"socks4\"}");
    // Mode 0 gives {"mode":0} whatever kind the state carries.
    EXPECT_EQ(FirefoxNativeMessage({0, "", 0, ProxyKind::kSocks5}).substr(4), "{\"mode\":0}");
    // The path holds a space, double quotes and a backslash, and the manifest must escape the
    // quotes and the backslash as JSON does.
    std::string manifest = FirefoxNativeHostManifest("/opt/a \"b\"\\c/vantor-firefox-host");
    EXPECT_NE(manifest.find("\"path\": \"/opt/a \\\"b\\\"\\\\c/vantor-firefox-host\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"allowed_extensions\": [\"vnt-addon@vantor.example\"]"), std::string::npos);
    EXPECT_NE(manifest.find("\"type\": \"stdio\""), std::string::npos);
    // An empty or relative home folder makes the install fail.
    EXPECT_FALSE(InstallFirefoxNativeHost("", "/opt/vantor"));
    EXPECT_FALSE(InstallFirefoxNativeHost("relative/home", "/opt/vantor"));
}

// The proxy permission arrived in Firefox 91.1.0; a lower strict_min_version
// makes the signing service refuse the add-on.
TEST(FirefoxAddonManifest, AsksForAFirefoxThatHasTheProxyPermission) {
    // If the file is missing, the string stays empty and the first assertion fails.
    std::ifstream file(std::string(VANTOR_SOURCE_FOLDER) + "/src/browser/addon/manifest.json");
    const std::string manifest((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_NE(manifest.find("\"proxy\""), std::string::npos);
    std::smatch found;
    // The third number is optional in the pattern and counts as 0 when absent, so "91.1" is
    // compared as 91.1.0.
    ASSERT_TRUE(std::regex_search(manifest, found, std::regex(R"("strict_min_version": "(\d+)\.(\d+)(?:\.(\d+))?")")));
    const std::vector<int> version = {std::stoi(found[1]), std::stoi(found[2]),
                                      found[3].matched ? std::stoi(found[3]) : 0};
    // vector's >= compares element by element, so 91.2 and 92.0 pass while 91.0.9 fails.
    EXPECT_GE(version, (std::vector<int>{91, 1, 0})) << found[0];
}
