/*
 * Turns the arguments of "vantor check" into CheckOptions and supplies the usage and version
 * texts. ParseCheckOptions walks the arguments once. An argument not starting with '-' is an
 * input, and so is "-", an empty argument or anything after "--". A flag is split at its first '='
 * into name and inline value, then looked up in the switch table, then the number table, then the
 * chain of flags that take words. The first error ends parsing, and the message is returned with
 * the options filled so far. Each table row binds a flag name to a member pointer of CheckOptions,
 * so a new switch or number flag needs only a row.
 */
#include "cli/CheckOptions.h"

#include <charconv>

#include "model/ProxyKind.h"

#ifndef VANTOR_VERSION
// VersionText pastes this macro next to string literals, so a definition given by the build must
// itself be a string literal.
#define VANTOR_VERSION "unknown"
#endif

namespace {

// from_chars must consume the whole text, so "12x" fails because p stops at the x, and a leading
// '+' or space fails too. A number too big for int gives result_out_of_range. value is meaningful
// to the caller only when this returns true.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && value >= low && value <= high;
}

// The comma-separated words of a list flag.
std::vector<std::string> Words(const std::string& text) {
    // Empty pieces are kept: "speed,,https" gives "speed", "" and "https", and an empty text gives
    // one empty word. ApplyItems and ApplyLevels then refuse the empty word as unknown.
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        words.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return words;
}

// low and high are inclusive bounds, and field names the optional member that a valid number sets.
struct NumberFlag {
    const char* name;
    int low, high;
    std::optional<int> CheckOptions::*field;
};

// Both --threads and --concurrency end up in MaxThread through ApplyOverrides, which applies
// --concurrency second, so it wins when both are given.
constexpr NumberFlag kNumberFlags[] = {
    {"--threads", 1, 1000, &CheckOptions::threads},
    {"--concurrency", 1, 1000000, &CheckOptions::concurrency},
    {"--timeout", 1, 3600, &CheckOptions::timeout},
    {"--retries", 0, 100, &CheckOptions::retries},
    {"--worker-gap", 0, 60000, &CheckOptions::workerGapMs},
};

// isSection marks flags that pick output sections; any of them sets sectionsGiven, so that
// OutputOptions uses only the chosen sections in place of the settings' ones.
struct SwitchFlag {
    const char* name;
    bool CheckOptions::*field;
    bool isSection;
};

// "-h" and "--help" share one field; a switch written with "=value" is refused rather than
// ignored.
constexpr SwitchFlag kSwitchFlags[] = {
    {"--https", &CheckOptions::https, true},
    {"--unchecked", &CheckOptions::unchecked, true},
    {"--timeout-section", &CheckOptions::timeoutSection, true},
    {"--speed", &CheckOptions::speed, false},
    {"--no-title", &CheckOptions::noTitle, false},
    {"--only-working", &CheckOptions::onlyWorking, false},
    {"--save", &CheckOptions::save, false},
    {"--help", &CheckOptions::help, false},
    {"-h", &CheckOptions::help, false},
    {"--version", &CheckOptions::version, false},
};

// All five items are set to false before the words are read, so the last --items given decides
// every item and a repeated word is harmless.
std::string ApplyItems(CheckOptions& o, const std::string& list) {
    o.itemSpeed = o.itemAnonymity = o.itemHttps = o.itemEmail = o.itemCountry = false;
    for (const std::string& word : Words(list)) {
        if (word == "speed") {
            o.itemSpeed = true;
        } else if (word == "anonymity") {
            o.itemAnonymity = true;
        } else if (word == "country") {
            o.itemCountry = true;
        } else if (word == "https") {
            o.itemHttps = true;
        } else if (word == "email") {
            o.itemEmail = true;
        } else {
            return "unknown test item '" + word + "' (speed, anonymity, https, email, country)";
        }
    }
    return {};
}

// Unlike ApplyItems, nothing is cleared, so repeated --levels flags add up: "--levels 1 --levels
// 3" chooses levels 1 and 3.
std::string ApplyLevels(CheckOptions& o, const std::string& list) {
    o.sectionsGiven = true;
    for (const std::string& word : Words(list)) {
        if (word == "1") {
            o.level1 = true;
        } else if (word == "2") {
            o.level2 = true;
        } else if (word == "3") {
            o.level3 = true;
        } else {
            return "unknown level '" + word + "' (1, 2, 3)";
        }
    }
    return {};
}

// Why text is no usable http:// address for flag, or "".
std::string HttpAddressProblem(const std::string& flag, const std::string& text) {
    const std::string refused = flag + " takes an http:// address with a host, not '" + text + "'";
    if (text.rfind("http://", 0) != 0) return refused;
    for (unsigned char c : text) {
        if (c <= ' ' || c == 0x7F) return refused;
    }
    const std::string rest = text.substr(7);
    const size_t hostEnd = rest.find_first_of(":/?#");
    if (rest.substr(0, hostEnd).empty()) return refused;
    return {};
}

}  // namespace

ParsedCheckOptions ParseCheckOptions(const std::vector<std::string>& args) {
    ParsedCheckOptions parsed;
    CheckOptions& o = parsed.options;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // An empty argument is taken as a file name, and "-" stands for standard input, as in
        // ReadCheckInput.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        // "--name=value" or "--name value".
        std::optional<std::string> inlineValue;
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // An inline value is used first; otherwise the next argument is taken even when it starts
        // with '-', and i moves past it so it is not read again as an input or a flag.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };

        bool known = false;
        for (const SwitchFlag& f : kSwitchFlags) {
            if (arg != f.name) continue;
            if (inlineValue) {
                parsed.error = arg + " takes no value";
                return parsed;
            }
            o.*f.field = true;
            if (f.isSection) o.sectionsGiven = true;
            known = true;
        }
        if (known) continue;

        std::string v;
        // A number flag given twice keeps its last value; the error check after the loop stops at
        // the first bad one.
        for (const NumberFlag& f : kNumberFlags) {
            if (arg != f.name) continue;
            known = true;
            int n = 0;
            if (!value(v)) {
                parsed.error = arg + " needs a value";
            } else if (!ParseNumber(v, f.low, f.high, n)) {
                parsed.error = arg + " takes a whole number from " + std::to_string(f.low) + " to " +
                               std::to_string(f.high) + ", not '" + v + "'";
            } else {
                o.*f.field = n;
            }
        }
        if (!parsed.error.empty()) return parsed;
        if (known) continue;

        // These flags take text values; the last branch of the chain below handles --format, the
        // only one left.
        if (arg == "--judge" || arg == "--speed-url" || arg == "--speed-keyword" || arg == "--items" ||
            arg == "--levels" || arg == "--format" || arg == "--kind" || arg == "--order") {
            if (!value(v)) {
                parsed.error = arg + " needs a value";
                return parsed;
            }
            if (arg == "--judge" || arg == "--speed-url") {
                parsed.error = HttpAddressProblem(arg, v);
                (arg == "--judge" ? o.judge : o.speedUrl) = v;
            } else if (arg == "--speed-keyword") {
                if (v.empty()) parsed.error = "--speed-keyword takes a word that the speed page holds";
                o.speedKeyword = v;
            } else if (arg == "--items") {
                parsed.error = ApplyItems(o, v);
            } else if (arg == "--kind") {
                const std::optional<ProxyKind> kind = ProxyKindOfName(v);
                if (kind) o.kind = std::string(ProxyKindName(*kind));
                else parsed.error = "--kind takes http, socks4, socks5 or detect, not '" + v + "'";
            } else if (arg == "--levels") {
                parsed.error = ApplyLevels(o, v);
            } else if (arg == "--order") {
                // Any value but "input" or "finished" is refused; "input" leaves orderFinished
                // false.
                if (v == "input" || v == "finished") o.orderFinished = v == "finished";
                else parsed.error = "--order takes input or finished, not '" + v + "'";
            } else if (v == "json") {
                o.json = true;
            } else if (v == "text") {
                o.json = false;
            } else {
                parsed.error = "--format takes text or json, not '" + v + "'";
            }
            if (!parsed.error.empty()) return parsed;
            continue;
        }
        // Matching is exact, so a misspelled or differently cased name such as "--Judge" ends up
        // here.
        parsed.error = "unknown option " + arg;
        return parsed;
    }
    return parsed;
}

// The flags and ranges listed here are the ones the tables and the chain above accept, and the
// exit statuses match the constants in CheckCommand.cpp.
std::string CheckUsageText() {
    return "Usage: vantor check [OPTION]... [FILE]...\n"
           "Test the proxies found in each FILE (standard input when none, or for -)\n"
           "and print the results.  Settings come from VNT_Setting.ini; options\n"
           "override them for this run only.\n"
           "\n"
           "Test:\n"
           "  --threads N          proxies tested at once, as the window does (MaxThread, 1 to 1000)\n"
           "  --concurrency N      proxies tested at once, up to what the open-file limit\n"
           "                       allows; all start together unless --worker-gap is given\n"
           "  --timeout S          time limit of each probe in seconds (Timeout)\n"
           "  --retries N          passes over the timed-out proxies (RetryTimes)\n"
           "  --judge URL          proxy judge page (ProxyJudge); no other judge stands in\n"
           "  --speed-url URL      speed page (TestAgainstUrl); no list service's page stands in\n"
           "  --speed-keyword WORD word the speed page holds (TestAgainstKeyword)\n"
           "  --items LIST         tests to run: speed,anonymity,https,email,country\n"
           "  --kind KIND          what a bare IP:port is: http, socks4, socks5 or detect\n"
           "  --worker-gap MS      time between the starts of the first proxies (the window uses 50)\n"
           "\n"
           "Output (the export text by default):\n"
           "  --levels LIST        sections of anonymity levels: 1,2,3\n"
           "  --https              the Https section\n"
           "  --unchecked          the Unchecked section\n"
           "  --timeout-section    the Timeout section\n"
           "  --speed              the speed after each address\n"
           "  --no-title           no title block and no section headers\n"
           "  --format text|json   json: one object per proxy per line\n"
           "  --only-working       only the proxies that work\n"
           "  --order input|finished\n"
           "                       order of the lines of JSON and --no-title output, each\n"
           "                       printed once its result is final: input (default) or finished\n"
           "  --save               add the tested proxies to the window's list file\n"
           "\n"
           "  -h, --help           show this help and exit\n"
           "      --version        show the version and exit\n"
           "\n"
           "Progress goes to standard error.  Ctrl+C stops the test and prints the\n"
           "results so far.  Exit status: 0 when at least one proxy works, 1 when\n"
           "none does, 2 for wrong usage or unreadable input, 3 when the results\n"
           "could not be written or saved, 4 when nothing was tested because the\n"
           "judge, the speed page or the https page could not be used.\n";
}

std::string ProgramUsageText() {
    return "Usage: vantor                 open the window\n"
           "       vantor check [OPTION]... [FILE]...\n"
           "                              test proxies from the command line\n"
           "       vantor update-countries [--url URL]\n"
           "                              download newer country data\n"
           "       vantor --help | --version\n"
           "\n"
           "See 'vantor check --help' and vantor(1).\n";
}

// Adjacent literals join at compile time, for example "vantor unknown\n" when the build gives no
// version.
std::string VersionText() { return "vantor " VANTOR_VERSION "\n"; }
