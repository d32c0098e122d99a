#include "AccessLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// A request line as sent may hold anything; the log keeps one line per
// request and its quotes intact.
void AppendEscaped(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace

std::string AccessLogLine(std::string_view peer, std::time_t when, std::string_view method,
                          std::string_view target, std::string_view version, int status, long long bytes) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "[%d/%b/%Y:%H:%M:%S +0000]", &utc);
    std::string line(peer);
    line += " - - ";
    line += stamp;
    line += " \"";
    AppendEscaped(line, method);
    line += ' ';
    AppendEscaped(line, target);
    line += ' ';
    AppendEscaped(line, version);
    line += "\" " + std::to_string(status) + ' ' + (bytes < 0 ? std::string("-") : std::to_string(bytes)) + '\n';
    return line;
}

void WriteLogLine(const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a log that cannot be written does not stop the service
        done += static_cast<std::size_t>(n);
    }
}
