/*
 * Turns the command line into ServiceOptions, taking every option as a flag followed by one value,
 * and renders the usage text from a given set of defaults. Options with a number share one table
 * of name, range and store function, so a new numeric option needs only a row.
 */
#include "ServiceOptions.h"

#include <cerrno>
#include <cstdlib>

#include "ListenAddress.h"

namespace {

// errno is cleared first so that an out-of-range strtol (ERANGE) fails; end != text refuses an
// empty value and *end == '\0' refuses trailing text such as "12x". Leading blanks and a sign are
// still accepted by strtol.
bool ParseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// The options that take a number: name, range and where it goes.
struct NumberOption {
    const char* name;
    long low, high;
    void (*store)(ServiceOptions&, long);
};

// Ranges are inclusive; --max-head-bytes spans 1024 to 1 << 20, that is 1048576.
constexpr NumberOption kNumbers[] = {
    {"--require-version", 0, 1000000, [](ServiceOptions& o, long v) { o.requiredVersion = int(v); }},
    {"--max-connections", 1, 1000000, [](ServiceOptions& o, long v) { o.limits.connections = unsigned(v); }},
    {"--max-per-address", 1, 1000000, [](ServiceOptions& o, long v) { o.limits.perAddress = unsigned(v); }},
    {"--max-head-bytes", 1024, 1 << 20, [](ServiceOptions& o, long v) { o.limits.headBytes = std::size_t(v); }},
    {"--head-timeout", 1, 3600, [](ServiceOptions& o, long v) { o.limits.headSeconds = unsigned(v); }},
    {"--idle-timeout", 1, 3600, [](ServiceOptions& o, long v) { o.limits.idleSeconds = unsigned(v); }},
    {"--threads", 0, 256, [](ServiceOptions& o, long v) { o.limits.threads = unsigned(v); }},
};

}  // namespace

ParseResult ParseServiceOptions(int argc, char** argv, ServiceOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help is seen only where an option is expected: "--lists --help" takes "--help" as the
        // folder.
        if (arg == "--help" || arg == "-h") return ParseResult::kHelp;
        // Any last argument without a value, even an unknown word, is reported this way.
        if (i + 1 >= argc) {
            error = arg + " is not an option with a value";
            return ParseResult::kWrong;
        }
        // The value is consumed here, so the loop's own increment moves on to the next option.
        const char* value = argv[++i];
        if (arg == "--listen") {
            if (!ParseListenAddress(value, options.address, options.port)) {
                error = "--listen wants ADDR:PORT, got \"" + std::string(value) + "\"";
                return ParseResult::kWrong;
            }
        } else if (arg == "--lists") {
            options.lists = value;
        } else if (arg == "--speed-keyword") {
            options.speedKeyword = value;
        } else if (arg == "--port-file") {
            options.portFile = value;
        } else {
            const NumberOption* number = nullptr;
            for (const NumberOption& candidate : kNumbers)
                if (arg == candidate.name) number = &candidate;
            long parsed = 0;
            if (!number) {
                error = "unknown option " + arg;
                return ParseResult::kWrong;
            }
            if (!ParseNumber(value, number->low, number->high, parsed)) {
                error = arg + " wants a number from " + std::to_string(number->low) + " to " +
                        std::to_string(number->high) + ", got \"" + value + "\"";
                return ParseResult::kWrong;
            }
            number->store(options, parsed);
        }
    }
    // --lists is the only required option; it is checked after all arguments, so an argument error
    // is reported before its absence.
    if (options.lists.empty()) {
        error = "--lists is missing";
        return ParseResult::kWrong;
    }
    return ParseResult::kRun;
}

// The defaults printed come from d; main passes a default ServiceOptions, so the text shows the
// built-in values.
std::string ServiceUsage(const ServiceOptions& d) {
    const ServiceLimits& l = d.limits;
    return "usage: vantor-listd --lists DIR [--listen ADDR:PORT] [options]\n"
           "  --lists            folder of normal.txt, premium.txt, google.txt, https.txt\n"
           "  --listen           IPv4 address and port (default " + d.address + ":0, 0 = any free port)\n"
           "  --require-version  clients below this version get \"#update\" (default " +
           std::to_string(d.requiredVersion) + ")\n"
           "  --speed-keyword    word the speed page carries (default " + d.speedKeyword + ")\n"
           "  --port-file        file that receives the chosen port\n"
           "  --max-connections  open connections in all (default " + std::to_string(l.connections) + ")\n"
           "  --max-per-address  open connections from one address (default " + std::to_string(l.perAddress) + ")\n"
           "  --max-head-bytes   request line and headers (default " + std::to_string(l.headBytes) + ")\n"
           "  --head-timeout     seconds to send a request head (default " + std::to_string(l.headSeconds) + ")\n"
           "  --idle-timeout     seconds a connection may be silent (default " + std::to_string(l.idleSeconds) + ")\n"
           "  --threads          serving threads (default 0: one per processor)\n";
}
