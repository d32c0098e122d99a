// "vantor check" run as its own process against the lab: real squid and
// tinyproxy, the project's judge, silent and refusing peers.  Exit codes,
// the export text to the byte, JSON lines, progress on a terminal and on a
// pipe, stopping by signal, bad input.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/CheckOptions.h"
#include "cli/VantorProcess.h"
#include "doubles/RecordingUi.h"
#include "model/ListFile.h"
#include "model/ProxyList.h"
#include "platform/Paths.h"
#include "settings/Settings.h"
#include "support/LabServer.h"
#include "support/ProxyFarm.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

namespace {

using Clock = std::chrono::steady_clock;

// A private home with the settings a user of the lab would have.
class CheckLab : public ::testing::Test {
protected:
    // Starts the lab server and writes the settings every test begins from; an ASSERT failing here
    // stops the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(lab.Start());
        // A 2 s timeout and 10 threads are what the export title in the first test expects
        // ("Timeout: 2S, Threads: 10"), and the SaveLevel and SaveTimeout flags are why that
        // export holds the three level sections and the timeout section.
        ASSERT_TRUE(WriteLabSettings(lab, home.Path(), [](CSettings& s) {
            s.Timeout = 2;
            s.MaxThread = 10;
            s.SaveLevel1 = s.SaveLevel2 = s.SaveLevel3 = 1;
            s.SaveTimeout = 1;
            s.SaveUnchecked = 0;
            s.SaveDelay = 0;
        }));
    }

    // Builds a launch with the given arguments and standard input. The environment points data,
    // home and runtime into this test's private home, so a --save lands in home/data/VNT/list.dat,
    // where later tests load it back.
    VantorLaunch Launch(std::vector<std::string> args, std::string input = {}) {
        VantorLaunch l;
        l.args = std::move(args);
        l.input = std::move(input);
        // No display at all: the command must not need one.
        l.env = {"XDG_DATA_HOME=" + home.Path() + "/data", "HOME=" + home.Path(), "XDG_RUNTIME_DIR=" + Runtime(),
                 "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
        return l;
    }

    // The user's runtime folder, where the window keeps its single-instance lock.
    std::string Runtime() {
        // Called by several tests; mkdir fails harmlessly once the folder exists, so each call
        // just returns the same path. Mode 0700 keeps it to the user.
        const std::string path = home.Path() + "/run";
        mkdir(path.c_str(), 0700);
        return path;
    }

    std::string ListFile(const std::string& text) {
        // The counter gives each call in a test a new file name. EXPECT is used rather than ASSERT
        // because an ASSERT cannot sit in a function that returns a value.
        const std::string path = home.File("list-" + std::to_string(++files) + ".txt");
        EXPECT_TRUE(WriteWholeFile(path, text));
        return path;
    }

    // Port 0 lets the lab pick a free port, so each call gives a new listener and a new address.
    // Silent listeners are the proxies these tests expect to end in the timeout section or to hold
    // a run open; Good ones serve pages and are expected to work.
    std::string Silent() { return lab.Address() + ":" + std::to_string(lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kSilent)); }
    std::string Good() { return lab.Address() + ":" + std::to_string(lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kPages)); }

    // One private home per test, removed with the fixture; files only numbers the list files
    // written into it.
    TempDir home{"vantor-check"};
    LabServer lab;
    int files = 0;
};

// The second line of the title block is the time of the run.
std::string WithoutTime(const std::string& text) {
    // Anchored at the start and replaced only once, so only the stamp right after the first title
    // line becomes "(time)". The captured first line is put back through $1, which keeps the
    // comparison byte for byte everywhere else.
    static const std::regex time("^(Checked by Vantor\r\n)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n");
    return std::regex_replace(text, time, "$1(time)\r\n", std::regex_constants::format_first_only);
}

// Every latency value is replaced, not just the first, because each JSON line carries its own
// measured time.
std::string WithoutLatency(const std::string& text) {
    return std::regex_replace(text, std::regex("\"latency_ms\":[0-9]+"), "\"latency_ms\":(ms)");
}

}  // namespace

// Skipped unless both proxy programs are installed. The farm runs a hidden squid, a tinyproxy and
// a plain squid; the expectations read them as elite, anonymous and transparent, in that order.
TEST_F(CheckLab, RealProxiesGiveTheExportTextToTheByteAndJsonLines) {
    if (!HaveProgram("/usr/sbin/squid") || !HaveProgram("/usr/bin/tinyproxy"))
        GTEST_SKIP() << "squid or tinyproxy is not installed";
    ProxyFarm farm({ProxyProgram::kSquidHidden, ProxyProgram::kTinyproxy, ProxyProgram::kSquid}, 70);
    ASSERT_TRUE(farm.Start()) << farm.Diagnostics();
    // A port that refuses connections. Together with the silent listener it gives the two entries
    // the export files under Timeout Proxies.
    RefusingPort refusing(lab.Address());
    const std::string elite = farm.At(0).HostPort(), anonymous = farm.At(1).HostPort(),
                      transparent = farm.At(2).HostPort();
    const std::string refused = lab.Address() + ":" + std::to_string(refusing.Port());
    const std::string silent = Silent();
    // Any text that holds the addresses, as the import reads it.
    const std::string file = ListFile("our proxies\n" + transparent + " (squid)\n" + refused + "\n<td>" + elite +
                                      "</td>\n" + silent + " DE\n" + anonymous + "\n" + elite + "\n");

    // The list holds elite twice, yet the expected export names it once, so duplicates in the
    // input are dropped. The timeout section lists refused before silent, which is their order in
    // the file.
    const VantorRun text = RunVantor(Launch({"check", "--worker-gap", "0", file}));
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(WithoutTime(text.out), "Checked by Vantor\r\n(time)\r\nProxyjudge: " + lab.Url("/azenv.php") +
                                         "\r\nTimeout: 2S, Threads: 10\r\n\r\n"
                                         "[High Anonymous / Level1 Proxies (1)]\r\n" + elite + "\r\n\r\n"
                                         "[Anonymous / Level2 Proxies (1)]\r\n" + anonymous + "\r\n\r\n"
                                         "[Transparent / Level3 Proxies (1)]\r\n" + transparent + "\r\n\r\n"
                                         "[Timeout Proxies (2)]\r\n" + refused + "\r\n" + silent + "\r\n")
        << text.err;

    const VantorRun json = RunVantor(Launch({"check", "--format", "json", "--only-working", "--items",
                                             "speed,anonymity", "--timeout", "3", "--threads", "4", file}));
    EXPECT_EQ(json.status, 0) << json.err;
    // Splits "host:port" at the first colon. The port goes into the line as a bare JSON number,
    // and the latency is already masked as it is after WithoutLatency.
    auto line = [](const std::string& hostPort, const char* level) {
        const size_t colon = hostPort.find(':');
        return "{\"address\":\"" + hostPort.substr(0, colon) + "\",\"port\":" + hostPort.substr(colon + 1) +
               ",\"kind\":\"http\",\"status\":\"working\",\"anonymity\":\"" + level +
               "\",\"latency_ms\":(ms),\"country_code\":\"--\",\"country\":\"unknown\",\"https\":null,\"email\":null}\n";
    };
    EXPECT_EQ(WithoutLatency(json.out), line(transparent, "transparent") + line(elite, "elite") +
                                            line(anonymous, "anonymous"))
        << json.err;
}

// Bare addresses of the kind --kind names, written schemes whatever it says;
// the text names SOCKS proxies by scheme and the JSON lines by kind.
TEST_F(CheckLab, SocksProxiesByKindInTextAndJson) {
    // Skipped without danted. Both farm entries are danted, so the two proxies differ only in how
    // the list names them.
    if (!HaveProgram("/usr/sbin/danted")) GTEST_SKIP() << "danted is not installed";
    ProxyFarm farm({ProxyProgram::kDanted, ProxyProgram::kDanted}, 75);
    ASSERT_TRUE(farm.Start()) << farm.Diagnostics();
    const std::string five = farm.At(0).HostPort(), four = farm.At(1).HostPort();
    const std::string file = ListFile(five + "\nsocks4a://" + four + "\n");
    const VantorRun text = RunVantor(Launch({"check", "--worker-gap", "0", "--kind", "socks5", "--items", "speed",
                                             "--no-title", file}));
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("socks5://" + five + "\r\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("socks4://" + four + "\r\n"), std::string::npos) << text.out;

    // With --kind detect the kind is found by testing. The JSON lines name it in "kind", and the
    // first proxy is picked out by its port.
    const VantorRun json = RunVantor(Launch({"check", "--worker-gap", "0", "--kind", "detect", "--items", "speed",
                                             "--format", "json", file}));
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"port\":" + five.substr(five.find(':') + 1) + ",\"kind\":\"socks5\",\"status\":\"working\""),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(",\"kind\":\"socks4\",\"status\":\"working\""), std::string::npos) << json.out;

    // An unknown kind is a usage error, status 2, and the message lists the accepted values.
    const VantorRun wrong = RunVantor(Launch({"check", "--kind", "socks6", file}));
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--kind takes http, socks4, socks5 or detect, not 'socks6'"), std::string::npos)
        << wrong.err;
}

// Each case runs a separate process. Status 2 is a usage error, status 1 means no proxy found or
// none working, and status 0 is success or help.
TEST_F(CheckLab, ExitStatusAndOneLineMessagesForEveryKindOfInput) {
    TempDir folder("vantor-check-folder");
    const std::string dead = Silent();
    const std::string deadList = ListFile(dead + "\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        // Compared as a prefix only; an empty string matches any output.
        std::string out;  // a prefix of standard output
        // Left empty when standard error is not checked, because the case skips the comparison.
        std::string err;  // the whole of standard error, when given
    };
    // The thread limit is refused at 0 and at 1001, yet a concurrency of 5000 is accepted and runs
    // the dead list, ending with status 1 like the first case.
    const std::vector<Case> cases = {
        {{"check", "--timeout", "1", "--no-title", "--worker-gap", "0", deadList}, "", 1,
         dead + "\r\n", ""},
        {{"check", "--bogus"}, "", 2, "", "vantor: unknown option --bogus\nTry 'vantor check --help' for more information.\n"},
        {{"check", "--threads", "0"}, "", 2, "", ""},
        {{"check", "--threads", "1001"}, "", 2, "", ""},
        {{"check", "--concurrency", "0"}, "", 2, "", ""},
        {{"check", "--timeout", "1", "--no-title", "--concurrency", "5000", deadList}, "", 1, dead + "\r\n", ""},
        {{"check", "--format", "xml"}, "", 2, "", ""},
        {{"check", "--items", "smtp"}, "", 2, "", "vantor: unknown test item 'smtp' (speed, anonymity, https, email, country)\nTry 'vantor check --help' for more information.\n"},
        {{"check", home.File("missing.txt")}, "", 2, "", "vantor: cannot read " + home.File("missing.txt") + ": No such file or directory\n"},
        {{"check", folder.Path()}, "", 2, "", "vantor: cannot read " + folder.Path() + ": Is a directory\n"},
        {{"check"}, "no proxies in here\n", 1, "", "vantor: no proxies found in the input\n"},
        {{"check", "-"}, "", 1, "", "vantor: no proxies found in the input\n"},
        {{"check", "--help"}, "", 0, "Usage: vantor check [OPTION]... [FILE]...\n", ""},
        {{"--help"}, "", 0, "Usage: vantor ", ""},
        {{"--version"}, "", 0, "vantor 1.", ""},
    };
    // The last argument names the case in failure messages. Several cases end in the same word,
    // such as "check" or "0", so a trace may fit more than one case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const VantorRun run = RunVantor(Launch(c.args, c.input));
        EXPECT_EQ(run.status, c.status) << run.err;
        // Taking a substring of the expected length turns the check into a prefix test. When the
        // output is shorter than the prefix, substr returns the whole output, and the comparison
        // fails.
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err);
        }
        // Errors are one line; usage errors add where to look.
        if (c.status == 2) {
            // Two newlines allow the message line plus the "Try 'vantor check --help'" line.
            EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        }
    }
}

// The list has one working and one silent proxy. The same run is made once with standard error on
// a terminal and once on a pipe, so only the progress format should differ.
TEST_F(CheckLab, ProgressIsALiveLineOnATerminalAndPlainLinesOnAPipe) {
    const std::string good = Good();
    const std::string file = ListFile(good + "\n" + Silent() + "\n");
    for (bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        // --no-title with --levels 3 makes the output a bare list of the working proxy, which is
        // what the exact comparison below expects.
        VantorLaunch l = Launch({"check", "--timeout", "2", "--no-title", "--levels", "3", "--worker-gap", "0", "--save", file});
        l.errorOnTerminal = terminal;
        const VantorRun run = RunVantor(l);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, good + "\r\n");
        EXPECT_NE(run.err.find("2 proxies tested, 1 working"), std::string::npos) << run.err;
        if (terminal) {
            // "\r\033[K" is a carriage return followed by the ANSI erase-to-end-of-line sequence,
            // which redraws one line in place. The pipe run must contain neither byte.
            EXPECT_NE(run.err.find("\r\033[K"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("/2 done, "), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\033'), std::string::npos) << run.err;
        }
    }
    // --save put both into the window's list file, once each.
    CProxyList saved;
    // Both loop passes used --save on the same two proxies, yet the file loads exactly two
    // entries, so a second save does not add copies. The working proxy is stored with status 3 and
    // the silent one as kStatusBad.
    RecordingUi ui;
    CListFileStore store(home.Path() + "/data/VNT/list.dat");
    EXPECT_EQ(store.Load(saved, ui).loaded, 2);
    ASSERT_EQ(saved.master.size(), 2u);
    EXPECT_EQ(saved.master[0]->AddressText() + " " + std::to_string(saved.master[0]->status), good + " 3");
    EXPECT_EQ(saved.master[1]->status, kStatusBad);
}

// The window is started with no arguments on the offscreen platform. Its single-instance lock file
// tells the watch when the window is up.
TEST_F(CheckLab, SaveIsRefusedWhileTheWindowRuns) {
    const std::string good = Good();
    const std::string file = ListFile(good + "\n");
    const std::string lock = Runtime() + "/{3C91F2D7-58B4-4E0A-9D6B-17A2C4E8B5F0}.lock";
    VantorLaunch window = Launch({});
    window.env.push_back("QT_QPA_PLATFORM=offscreen");
    VantorRun withSave, withoutSave;
    bool asked = false;
    // Returns at once until the lock file exists. After that, asked makes the body run only once:
    // both checks are run while the window lives, and then the window is sent SIGTERM.
    window.watch = [&](pid_t pid, const std::string&) {
        struct stat st{};
        if (asked || stat(lock.c_str(), &st) != 0) return;
        asked = true;
        withSave = RunVantor(Launch({"check", "--timeout", "2", "--worker-gap", "0", "--save", file}));
        withoutSave = RunVantor(Launch({"check", "--timeout", "2", "--worker-gap", "0", "--no-title", "--levels", "3", file}));
        kill(pid, SIGTERM);
    };
    const VantorRun windowRun = RunVantor(window);
    // If the lock never appeared, neither check ran, and the results below would mean nothing.
    ASSERT_TRUE(asked) << "the window never took its lock: " << windowRun.err;
    EXPECT_EQ(windowRun.status, 0) << windowRun.err;
    // With --save, the check is refused with status 2 before writing any output.
    EXPECT_EQ(withSave.status, 2);
    EXPECT_NE(withSave.err.find("the Vantor window is running"), std::string::npos) << withSave.err;
    EXPECT_TRUE(withSave.out.empty()) << withSave.out;
    // Without --save the window's list is not touched, so the check runs.
    EXPECT_EQ(withoutSave.status, 0) << withoutSave.err;
    EXPECT_EQ(withoutSave.out, good + "\r\n");
}

// One working proxy and twenty silent ones, a 30 s timeout and 3 threads. The silent ones keep the
// run busy long past the moment of the signal.
TEST_F(CheckLab, AStopSignalEndsTheRunAndPrintsTheResultsSoFar) {
    std::string text = Good() + "\n";
    for (int i = 0; i < 20; ++i) text += Silent() + "\n";
    const std::string file = ListFile(text);
    // The same check runs for SIGINT and then for SIGTERM.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        VantorLaunch l = Launch({"check", "--timeout", "30", "--threads", "3", "--worker-gap", "0", "--no-title", "--levels", "3", file});
        Clock::time_point started = Clock::now(), signalled{};
        l.watch = [&](pid_t pid, const std::string&) {
            // A default-constructed time point marks "not yet signalled", so the signal is sent
            // once, on the first watch call after 3 s.
            if (signalled == Clock::time_point{} && Clock::now() - started > std::chrono::seconds(3)) {
                signalled = Clock::now();
                kill(pid, signal);
            }
        };
        const VantorRun run = RunVantor(l);
        ASSERT_NE(signalled, Clock::time_point{});
        // The run must end within 10 s of the signal, well short of the 30 s the silent proxies
        // would take.
        EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(10));
        EXPECT_EQ(run.status, 0) << run.err;
        // text.substr up to the first newline is the working proxy's address. It is the only line
        // expected, because the silent ones never finished.
        EXPECT_EQ(run.out, text.substr(0, text.find('\n')) + "\r\n");
        EXPECT_NE(run.err.find(", stopped"), std::string::npos) << run.err;
        // Only what the run reached counts as tested.
        std::smatch tested;
        ASSERT_TRUE(std::regex_search(run.err, tested, std::regex("(\\d+) proxies tested"))) << run.err;
        // 21 is the number of proxies in the file. Fewer than that means the proxies the stop cut
        // off are not counted as tested.
        EXPECT_LT(std::stoi(tested[1]), 21) << run.err;
    }
}

// The proxies of output in the order written: "ip:port" of each JSON line
// or of each bare text line.
std::vector<std::string> ProxiesWritten(const std::string& out) {
    // The JSON pattern takes the address and port of each line, in order.
    static const std::regex json(R"re("address":"([^"]+)","port":(\d+))re");
    static const std::regex text(R"(([0-9.]+:\d+)\r\n)");
    std::vector<std::string> proxies;
    // Any '{' in the output is taken to mean JSON lines; empty output yields an empty list.
    const bool isJson = out.find('{') != std::string::npos;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), isJson ? json : text); it != std::sregex_iterator(); ++it)
        proxies.push_back(isJson ? (*it)[1].str() + ":" + (*it)[2].str() : (*it)[1].str());
    return proxies;
}

// Covers both orders and both formats. The silent proxy waits 30 s, but the limit is 20 s, so the
// run can pass only if the working line is written early and the stop follows.
TEST_F(CheckLab, EachLineIsWrittenWhileLaterProxiesStillWait) {
    const std::string good = Good(), silent = Silent();
    const std::string file = ListFile(good + "\n" + silent + "\n");
    for (const char* order : {"input", "finished"}) {
        for (const char* format : {"json", "text"}) {
            SCOPED_TRACE(std::string(order) + " " + format);
            // The silent proxy holds the run for 30 s; the working one's line
            // must come long before, and then a stop ends the run.
            VantorLaunch l = Launch({"check", "--timeout", "30", "--worker-gap", "0", "--no-title", "--levels", "3",
                                     "--format", format, "--order", order, file});
            l.limit = std::chrono::seconds(20);
            bool signalled = false;
            l.watchOut = [&](pid_t pid, const std::string& out) {
                // Both listeners share lab.Address(), so only the ":port" suffix of the working
                // proxy tells its line apart.
                if (!signalled && out.find(good.substr(good.find(':'))) != std::string::npos) {
                    signalled = true;
                    kill(pid, SIGINT);
                }
            };
            const VantorRun run = RunVantor(l);
            EXPECT_TRUE(signalled) << "no line before the end: " << run.out;
            EXPECT_EQ(run.status, 0) << run.err;
            ASSERT_FALSE(ProxiesWritten(run.out).empty()) << run.out;
            // The first proxy written must be the working one, whichever order was asked for.
            EXPECT_EQ(ProxiesWritten(run.out).front(), good) << run.out;
        }
    }
}

// The list comes through a FIFO. The writer sends one working proxy and keeps the FIFO open, so a
// result can appear only if testing starts before the input ends.
TEST_F(CheckLab, TheFirstProxiesAreTestedWhileTheInputIsStillOpen) {
    const std::string good = Good();
    const std::string fifo = home.File("stream.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> seen{false};
    std::atomic<bool> closedBeforeSeen{false};
    std::thread writer([&] {
        // Opening a FIFO for writing blocks until the check opens it for reading.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string first = good + "\n";
        (void)!::write(fd, first.data(), first.size());
        // The input stays open until the first result is out, or 15 s.
        for (int i = 0; i < 1500 && !seen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Set only when the wait ran out, meaning no result arrived while the input was open.
        closedBeforeSeen = !seen;
        // A silent proxy is added after the first result, and then the FIFO is closed. That is why
        // two proxies are expected in the output.
        const std::string more = Silent() + "\n";
        (void)!::write(fd, more.data(), more.size());
        ::close(fd);
    });
    VantorLaunch l = Launch({"check", "--timeout", "1", "--worker-gap", "0", "--format", "json", fifo});
    l.watchOut = [&](pid_t, const std::string& out) {
        if (out.find("\"status\":\"working\"") != std::string::npos) seen = true;
    };
    const VantorRun run = RunVantor(l);
    // Ends the writer's wait even if the run finished without a working line, so the join cannot
    // hang on that loop.
    seen = true;
    writer.join();
    EXPECT_FALSE(closedBeforeSeen) << "no result while the input was open";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ProxiesWritten(run.out).size(), 2u) << run.out;
}

// The FIFO stays open and silent after the first line. This makes sure a stop is not held up
// waiting for input that never ends.
TEST_F(CheckLab, AStopEndsTheCheckWhileTheInputStaysOpenAndQuiet) {
    const std::string good = Good();
    const std::string fifo = home.File("quiet.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string first = good + "\n";
        (void)!::write(fd, first.data(), first.size());
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
    });
    VantorLaunch l = Launch({"check", "--timeout", "1", "--worker-gap", "0", "--format", "json", fifo});
    // The 15 s limit bounds the run if the stop is never acted on.
    l.limit = std::chrono::seconds(15);
    bool signalled = false;
    l.watchOut = [&](pid_t pid, const std::string& out) {
        if (!signalled && out.find("\"status\":\"working\"") != std::string::npos) {
            signalled = true;
            kill(pid, SIGINT);
        }
    };
    const VantorRun run = RunVantor(l);
    done = true;
    writer.join();
    EXPECT_TRUE(signalled) << run.out;
    EXPECT_EQ(run.status, 0) << run.err;
    // ", stopped" in the summary shows the run ended through the signal and not through the end of
    // input.
    EXPECT_NE(run.err.find(", stopped"), std::string::npos) << run.err;
}

// The silent proxy comes first in the file. With a 1 s timeout it finishes after the working one,
// so "finished" order reverses the file order. Input order is also the default.
TEST_F(CheckLab, OrderChoosesInputOrFinishedAndRetriesPrintAProxyOnce) {
    const std::string silent = Silent(), good = Good();
    const std::string file = ListFile(silent + "\n" + good + "\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> written;
    } cases[] = {
        {{"--format", "json", "--order", "input"}, {silent, good}},
        {{"--format", "json", "--order", "finished"}, {good, silent}},
        {{"--format", "json"}, {silent, good}},
        {{"--format", "json", "--order", "finished", "--retries", "2"}, {good, silent}},
        {{"--format", "json", "--order", "input", "--retries", "2"}, {silent, good}},
        {{"--no-title", "--levels", "3", "--timeout-section", "--order", "finished", "--retries", "1"}, {good, silent}},
        {{"--no-title", "--levels", "3", "--timeout-section", "--order", "input"}, {silent, good}},
        {{"--format", "json", "--order", "finished", "--only-working", "--retries", "1"}, {good}},
    };
    for (const Case& c : cases) {
        // The same timeout and gap come first in every case, and the list file is the last
        // argument.
        std::vector<std::string> args{"check", "--timeout", "1", "--worker-gap", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file);
        SCOPED_TRACE(::testing::PrintToString(args));
        const VantorRun run = RunVantor(Launch(args));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ProxiesWritten(run.out), c.written) << run.out;
    }
}

// With a 30 s timeout on five silent proxies, a run that ended only when they timed out would take
// 30 s. The working proxy's line is written first and meets a reader that is gone.
TEST_F(CheckLab, AReaderThatGoesAwayEndsAStreamedRun) {
    std::string text = Good() + "\n";
    for (int i = 0; i < 5; ++i) text += Silent() + "\n";
    VantorLaunch l = Launch({"check", "--timeout", "30", "--worker-gap", "0", "--format", "json", "--order",
                             "finished", ListFile(text)});
    l.output = VantorOutput::kReaderGone;
    l.limit = std::chrono::seconds(20);
    const Clock::time_point started = Clock::now();
    const VantorRun run = RunVantor(l);
    // Ending within 15 s shows the failed write ended the run, with its own status 3.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("cannot write the results to standard output"), std::string::npos) << run.err;
}

// The README's example: GNU parallel splits a list over several processes,
// whose lines come out as each process finds them.
TEST_F(CheckLab, ParallelPipeSplitsAListOverSeveralChecks) {
    // Skipped without GNU parallel.
    if (!HaveProgram("/usr/bin/parallel")) GTEST_SKIP() << "GNU parallel is not installed";
    std::vector<std::string> good, silent;
    std::string text;
    // Six working proxies, with a silent one after the first and the fourth, for eight lines in
    // all.
    for (int i = 0; i < 6; ++i) {
        good.push_back(Good());
        text += good.back() + "\n";
        if (i % 3 == 0) {
            silent.push_back(Silent());
            text += silent.back() + "\n";
        }
    }
    // sh -c passes VantorPath() as $0 and the list as $1. parallel --pipe -N 2 -j 3 feeds blocks
    // of two lines to up to three checks at a time.
    VantorLaunch l = Launch({"-c",
                             "parallel --pipe -N 2 -j 3 \"$0\" check --format json --order finished --timeout 1 "
                             "--worker-gap 0 < \"$1\"",
                             VantorPath(), ListFile(text)});
    l.program = "/bin/sh";
    const VantorRun run = RunVantor(l);
    EXPECT_EQ(run.status, 0) << run.err;
    // The lines from separate processes interleave, so both lists are sorted before comparing; the
    // silent proxies still appear, as timed-out lines.
    std::vector<std::string> written = ProxiesWritten(run.out), expected = good;
    expected.insert(expected.end(), silent.begin(), silent.end());
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected) << run.out;
    // The number of "working" statuses must equal the number of working proxies: six.
    const std::regex working(R"re("status":"working")re");
    EXPECT_EQ(std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), working), std::sregex_iterator()),
              static_cast<long>(good.size()))
        << run.out;
}

// Works without the lab. The page is read from the source folder, and every option named in the
// check help text must have a .B, .BI or .BR line in it.
TEST(CheckManual, TheManualPageDescribesEveryOptionOfTheHelp) {
    std::string manual = ReadWholeFile(std::string(VANTOR_SOURCE_FOLDER) + "/doc/vantor.1");
    ASSERT_FALSE(manual.empty());
    // The page writes "\-" for a dash.
    manual = std::regex_replace(manual, std::regex(R"(\\-)"), "-");
    const std::string help = CheckUsageText();
    const std::regex option("--[a-z-]+");
    int options = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
        ++options;
        // The lookahead stops --save from being matched by a longer option such as
        // --save-something.
        EXPECT_TRUE(std::regex_search(manual, std::regex("\n\\.B[IR]? " + it->str() + "(?![a-z-])"))) << it->str();
    }
    // A floor on the count catches a help text, or a pattern, that yields too few options for the
    // loop to test anything.
    EXPECT_GE(options, 15);
}

TEST_F(CheckLab, HttpsAndEmailItemsFillTheirFields) {
    // The https page is the lab's, trusted through SSL_CERT_FILE; the mail
    // server is a loopback port where nothing listens.  The lab's proxy
    // grants no tunnel, so it supports neither.
    TestCa authority("Vantor test authority");
    // A test certificate authority issues a certificate for the lab address. The TLS listener
    // serves it, and trust comes only from SSL_CERT_FILE.
    ASSERT_TRUE(authority.Ok());
    const TestCa::Issued site = authority.Issue({lab.Address()});
    const int tls = lab.AddTlsListener(lab.Address(), 0, site.certFile, site.keyFile);
    ASSERT_NE(tls, 0);
    // Writes the lab settings again with the https test page, its keyword and the mail host set.
    ASSERT_TRUE(WriteLabSettings(lab, home.Path(), [&](CSettings& s) {
        s.TestSSLUrl = "https://" + lab.Address() + ":" + std::to_string(tls) + "/tls.html";
        s.TestSSLKeyword = LabServer::kTlsKeyword;
        s.TestEmailHost = "127.0.0.9:1";
    }));
    const std::string good = Good();
    const std::string file = ListFile(good + "\n");
    // Adds the authority's file to the launch environment; runs made without it see an untrusted
    // page.
    auto trusting = [&](std::vector<std::string> args) {
        VantorLaunch l = Launch(std::move(args));
        l.env.push_back("SSL_CERT_FILE=" + authority.CaFile());
        return l;
    };
    const VantorRun json = RunVantor(trusting({"check", "--items", "speed,https,email", "--format", "json", file}));
    EXPECT_EQ(json.status, 0) << json.err;
    // The lab proxy grants no tunnel, so both the https and email fields come out false rather
    // than null.
    EXPECT_NE(json.out.find("\"https\":false,\"email\":false}\n"), std::string::npos) << json.out << json.err;
    // Without the authority the page itself fails, which is said instead of
    // every proxy failing the https item.
    const VantorRun untrusted = RunVantor(Launch({"check", "--items", "speed,https", file}));
    // Without the authority the https page fails even without a proxy. The run ends with status 4
    // and says so, instead of failing each proxy.
    EXPECT_EQ(untrusted.status, 4);
    EXPECT_NE(untrusted.err.find("fails without a proxy: its certificate does not verify"), std::string::npos)
        << untrusted.err;
    const VantorRun text = RunVantor(trusting({"check", "--items", "speed,https", "--https", "--levels", "1", file}));
    EXPECT_EQ(text.status, 0) << text.err;
    // The lab proxy reaches neither level 1 nor https, so both sections are printed with a count
    // of 0.
    EXPECT_NE(WithoutTime(text.out).find("[High Anonymous / Level1 Proxies (0)]\r\n\r\n[Https Proxies (0)]\r\n\r\n"),
              std::string::npos)
        << text.out;
}

// Whatever becomes of standard output, a --save keeps the results, and a
// failed write is an error of its own; a closed descriptor 1 is never handed
// to a file the program opens (the single-instance lock).
TEST_F(CheckLab, ResultsAreSavedWhateverStandardOutputDoes) {
    // Each case breaks standard output a different way and checks the errno text in the message. A
    // --save still keeps the single result.
    const std::string good = Good();
    const std::string file = ListFile(good + "\n");
    const std::string lock = Runtime() + "/{3C91F2D7-58B4-4E0A-9D6B-17A2C4E8B5F0}.lock";
    const struct {
        const char* what;
        VantorOutput output;
        const char* reason;
    } cases[] = {
        {"reader gone", VantorOutput::kReaderGone, "Broken pipe"},
        {"device full", VantorOutput::kFull, "No space left on device"},
        {"closed", VantorOutput::kClosed, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((home.Path() + "/data/VNT/list.dat").c_str());
        ::unlink((home.Path() + "/data/VNT/list.dat.crc").c_str());
        VantorLaunch l = Launch({"check", "--timeout", "2", "--worker-gap", "0", "--format", "json", "--save", file});
        l.output = c.output;
        const VantorRun run = RunVantor(l);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find(std::string("cannot write the results to standard output: ") + c.reason +
                               " (they are saved in the list file)"),
                  std::string::npos)
            << run.err;
        // With descriptor 1 closed, a file opened later could be given descriptor 1 and receive
        // the JSON lines. The lock file must hold no "address" text.
        EXPECT_EQ(ReadWholeFile(lock).find("\"address\""), std::string::npos);
        CProxyList saved;
        RecordingUi ui;
        EXPECT_EQ(CListFileStore(home.Path() + "/data/VNT/list.dat").Load(saved, ui).loaded, 1);
    }
    // Without --save the failed write is still told.
    VantorLaunch l = Launch({"check", "--timeout", "2", "--worker-gap", "0", file});
    l.output = VantorOutput::kFull;
    const VantorRun run = RunVantor(l);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot write the results to standard output: No space left on device\n"),
              std::string::npos)
        << run.err;
}

// Inputs are read once and within bounds: a FIFO loses nothing to a look
// beforehand and is given up when nobody writes; endless input is refused.
TEST_F(CheckLab, FifosAndEndlessInputAreBounded) {
    // First case: a FIFO that no one ever opens for writing.
    const std::string good = Good();
    const std::string fifo = home.File("list.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    auto started = Clock::now();
    // Ends with status 2 after the 10 s named in the message; the 20 s bound allows for the
    // program's start and end.
    const VantorRun nobody = RunVantor(Launch({"check", fifo}));
    EXPECT_EQ(nobody.status, 2);
    EXPECT_EQ(nobody.err, "vantor: nothing was written to " + fifo + " within 10 seconds\n");
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(20));

    // This writer opens the FIFO only after 1 s, writes one line and closes, so the input is short
    // and late but complete.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string text = good + "\n";
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    });
    const VantorRun written = RunVantor(Launch({"check", "--timeout", "2", "--no-title", "--levels", "3", fifo}));
    writer.join();
    EXPECT_EQ(written.status, 0) << written.err;
    // The single working line arrives intact, so no bytes were lost to any look at the FIFO before
    // the read.
    EXPECT_EQ(written.out, good + "\r\n");

    VantorLaunch endless = Launch({"check"});
    // Standard input is redirected from /dev/zero, which never ends.
    endless.inputFile = "/dev/zero";
    started = Clock::now();
    const VantorRun zero = RunVantor(endless);
    EXPECT_EQ(zero.status, 2);
    // Both endless inputs, standard input and a named /dev/zero, are refused at the 64 MiB bound
    // with status 2, and both runs together stay under 30 s.
    EXPECT_EQ(zero.err, "vantor: standard input holds more than 64 MiB; split the list into smaller files\n");
    const VantorRun device = RunVantor(Launch({"check", "/dev/zero"}));
    EXPECT_EQ(device.status, 2);
    EXPECT_EQ(device.err, "vantor: /dev/zero holds more than 64 MiB; split the list into smaller files\n");
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
}

// A page the user named is used or the run stops naming it; a page nobody
// can reach stops the run with its own status before any proxy is tested.
TEST_F(CheckLab, NamedAndNeededPagesAreUsedOrTheRunSaysWhichFailed) {
    // nowhere is an http address on a refusing port. It stands in for any page the user names that
    // cannot be reached.
    RefusingPort refusing(lab.Address());
    const std::string nowhere = "http://" + lab.Address() + ":" + std::to_string(refusing.Port()) + "/page";
    const std::string file = ListFile(Good() + "\n" + Good() + "\n");
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;  // a line standard error holds
    } cases[] = {
        {"a named judge that fails", {"--judge", nowhere}, 4,
         "vantor: The proxy judge " + nowhere + " does not answer as a proxy judge; no other judge is used.\n"},
        {"a named speed page that fails", {"--items", "speed", "--speed-url", nowhere, "--speed-keyword", "x"}, 4,
         "vantor: the speed page " + nowhere + " could not be reached; no proxy was tested\n"},
        {"a named speed page that works", {"--items", "speed", "--speed-url", lab.Url("/speed.html"),
                                           "--speed-keyword", LabServer::kDefaultSpeedKeyword}, 0,
         "2 proxies tested, 2 working"},
        {"an empty judge address", {"--judge", "http://"}, 2, "--judge takes an http:// address with a host"},
        {"a judge address with a blank", {"--judge", "http://a b/"}, 2, "--judge takes an http:// address"},
        {"an empty speed keyword", {"--speed-keyword", ""}, 2, "--speed-keyword takes a word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The request counts taken before each run let the checks after it show whether the run
        // fetched the judge list or the check-against page.
        const int judgeLists = lab.RequestCount("/proxyjudge.html");
        const int pairs = lab.RequestCount("/check_against.html");
        std::vector<std::string> args = {"check", "--timeout", "2", "--worker-gap", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file);
        const VantorRun run = RunVantor(Launch(args));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // Nothing stood in for a page the user named.
        EXPECT_EQ(lab.RequestCount("/proxyjudge.html"), judgeLists);
        EXPECT_EQ(lab.RequestCount("/check_against.html"), pairs);
        // Status 4 ends the run before testing, so there is no output and no "proxies tested"
        // summary.
        if (c.status == 4) {
            EXPECT_TRUE(run.out.empty()) << run.out;
            EXPECT_EQ(run.err.find("proxies tested"), std::string::npos) << run.err;
        }
    }

    // The shipped speed page out of reach, no list service: said so.
    ASSERT_TRUE(WriteLabSettings(lab, home.Path(), [&](CSettings& s) {
        s.VendorSite = "";
        s.TestAnon = 0;
        s.TestAgainstUrl = nowhere;
    }));
    const VantorRun unreachable = RunVantor(Launch({"check", "--timeout", "2", file}));
    EXPECT_EQ(unreachable.status, 4);
    // The whole of standard error is that one line, with status 4.
    EXPECT_EQ(unreachable.err, "vantor: the speed page " + nowhere + " could not be reached; no proxy was tested\n");
}

// The list file is made a symbolic link to a file the user wrote elsewhere. A --save must refuse
// it with status 3 and touch neither the link nor its target.
TEST_F(CheckLab, SaveTellsWhoHoldsTheListFileAndLeavesALinkAlone) {
    const std::string file = ListFile(Good() + "\n");
    TempDir elsewhere("vantor-check-elsewhere");
    const std::string target = elsewhere.File("list.dat");
    ASSERT_TRUE(WriteWholeFile(target, "the user's own arrangement"));
    const std::string listPath = home.Path() + "/data/VNT/list.dat";
    ASSERT_EQ(symlink(target.c_str(), listPath.c_str()), 0);
    const VantorRun linked = RunVantor(Launch({"check", "--timeout", "2", "--worker-gap", "0", "--save", file}));
    EXPECT_EQ(linked.status, 3) << linked.err;
    EXPECT_NE(linked.err.find("vantor: the list file " + listPath + " is a link to another file"), std::string::npos)
        << linked.err;
    // The link is reported as a link and not as a corrupted list.
    EXPECT_EQ(linked.err.find("corrupted"), std::string::npos) << linked.err;
    struct stat st {};
    // lstat examines the link itself, showing it was not replaced by a regular file.
    ASSERT_EQ(lstat(listPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadWholeFile(target), "the user's own arrangement");
    ::unlink(listPath.c_str());

    // A second save while the first runs is told about the first, not about a window.
    const std::string slow = ListFile(Silent() + "\n");
    VantorRun second;
    bool asked = false;
    VantorLaunch first = Launch({"check", "--timeout", "4", "--worker-gap", "0", "--save", slow});
    const std::string lock = Runtime() + "/{3C91F2D7-58B4-4E0A-9D6B-17A2C4E8B5F0}.lock";
    // Waits until the first run holds the lock file, which is the same path the window uses, then
    // runs the second save once.
    first.watch = [&](pid_t, const std::string&) {
        struct stat held {};
        if (asked || stat(lock.c_str(), &held) != 0) return;
        asked = true;
        second = RunVantor(Launch({"check", "--timeout", "2", "--save", file}));
    };
    const VantorRun firstRun = RunVantor(first);
    ASSERT_TRUE(asked) << firstRun.err;
    // The second save is refused with status 2, and the message names another check --save rather
    // than the window.
    EXPECT_EQ(second.status, 2);
    EXPECT_NE(second.err.find("another 'vantor check --save' is saving to the list file"), std::string::npos)
        << second.err;
}
