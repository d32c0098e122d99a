#include "AccessLog.h"

#include <unistd.h>

#include <algorithm>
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

// The target with the values of the parameters that say who the client is
// (its identifier and e-mail address) replaced by "-": the log of a service
// open to many users is no register of them.
std::string WithoutClientIdentity(std::string_view target) {
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return std::string(target);
    std::string out(target.substr(0, mark + 1));
    std::string_view query = target.substr(mark + 1);
    for (bool first = true; !query.empty() || first; first = false) {
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view parameter = query.substr(0, end);
        query.remove_prefix(std::min(end + 1, query.size()));
        if (!first) out += '&';
        const std::string_view name = parameter.substr(0, parameter.find('='));
        if ((name == "id" || name == "email") && name.size() < parameter.size()) {
            out += name;
            out += "=-";
        } else {
            out += parameter;
        }
    }
    return out;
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
    AppendEscaped(line, WithoutClientIdentity(target));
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
