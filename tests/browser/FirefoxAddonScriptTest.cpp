// The add-on's own script (src/browser/addon/background.js) under Node.js:
// what Firefox is told for each state the host relays or the add-on kept.
// The real browser test shows Firefox following it; this one covers every
// kind and every refused form without a browser.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The child gets the test's own environment, so node is looked up on the same PATH the test runs
// with.
extern char** environ;

namespace {
// Standard output of the runner for these arguments; empty when Node.js
// could not be run or failed.
std::string RunAddonScript(const std::string& stored, const std::vector<std::string>& messages) {
    // The runner's arguments are the add-on script's path, then the stored state, then each
    // message as its own argument.
    const std::string folder = VANTOR_SOURCE_FOLDER;
    std::vector<std::string> args = {"node", folder + "/tests/browser/AddonBackgroundRunner.js",
                                     folder + "/src/browser/addon/background.js", stored};
    args.insert(args.end(), messages.begin(), messages.end());
    std::vector<char*> argv;
    // argv points into args, so args must stay alive until the spawn is done; data() gives the
    // writable char* that posix_spawnp's signature needs.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action copies the write end onto
    // descriptor 1, and that copy does not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its own write end before reading; otherwise read would never see end of
    // file once the child exits.
    close(out[1]);
    std::string text;
    char buffer[4096];
    // Reads until end of file or a read error; nothing is read when the spawn failed.
    for (ssize_t n; started && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    // A failed start, a death by signal or a non-zero exit all give an empty string. That never
    // matches an expected output, since every case expects at least one line.
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return text;
}

// The settings the runner prints for Firefox, one JSON object per line. Both SOCKS forms set
// proxyDNS, and only the type field tells SOCKS5 from SOCKS4.
constexpr char kDirect[] = R"({"type":"direct"})";
constexpr char kHttp[] = R"({"type":"http","host":"10.0.0.5","port":3128})";
constexpr char kSocks5[] = R"({"type":"socks","proxyDNS":true,"host":"10.0.0.6","port":1080})";
constexpr char kSocks4[] = R"({"type":"socks4","proxyDNS":true,"host":"10.0.0.7","port":1081})";
}  // namespace

TEST(FirefoxAddonScript, EachKindReachesFirefoxAsItsProxyType) {
    // States in the form the host relays them: without a kind field the state means HTTP, and the
    // kind field picks socks5 or socks4.
    const std::string http = R"({"mode":1,"host":"10.0.0.5","port":3128})";
    const std::string socks5 = R"({"mode":1,"host":"10.0.0.6","port":1080,"kind":"socks5"})";
    const std::string socks4 = R"({"mode":1,"host":"10.0.0.7","port":1081,"kind":"socks4"})";
    const struct {
        const char* what;
        std::string stored;
        std::vector<std::string> messages;
        std::vector<std::string> answers;  // after the start, then after each message
    } cases[] = {
        {"nothing kept", "null", {}, {kDirect}},
        {"a state kept before the kinds is HTTP", http, {}, {kHttp}},
        {"a SOCKS5 state kept", socks5, {}, {kSocks5}},
        {"every kind in turn", "null", {socks5, http, socks4, R"({"mode":0})"}, {kDirect, kSocks5, kHttp, kSocks4, kDirect}},
        {"kinds that are none are ignored",
         socks5,
         {R"({"mode":1,"host":"10.0.0.8","port":80,"kind":"socks4a"})",
          R"({"mode":1,"host":"10.0.0.8","port":80,"kind":"SOCKS5"})",
          R"({"mode":1,"host":"10.0.0.8","port":80,"kind":"toString"})",
          R"({"mode":1,"host":"10.0.0.8","port":80,"kind":"__proto__"})",
          R"({"mode":1,"host":"10.0.0.8","port":80,"kind":5})",
          R"({"mode":1,"host":"10.0.0.8","port":80,"kind":null})"},
         {kSocks5, kSocks5, kSocks5, kSocks5, kSocks5, kSocks5, kSocks5}},
        {"a kind does not make a bad address good",
         http,
         {R"({"mode":1,"host":"10.0.0.256","port":1080,"kind":"socks5"})",
          R"({"mode":1,"host":"10.0.0.6","port":0,"kind":"socks5"})"},
         {kHttp, kHttp, kHttp}},
    };
    // Each case runs a fresh node process, so state kept in one case cannot leak into the next. In
    // the refused-kind case every answer stays the stored SOCKS5 one, so an unknown kind, an
    // upper-case name, a prototype member name, a number or null changes nothing.
    for (const auto& c : cases) {
        std::string expected;
        for (const std::string& answer : c.answers) expected += answer + "\n";
        EXPECT_EQ(RunAddonScript(c.stored, c.messages), expected) << c.what;
    }
}
