/*
 * Reads and raises the process's RLIMIT_NOFILE and turns the soft limit into a worker count and
 * the open-file part of the system check. Unlimited, oversized and unreadable limits all read as
 * INT_MAX, so they fit the int worker count. The check compares the soft limit with MaxThread plus
 * the descriptors kept back for the rest of the program.
 */
#include "platform/DescriptorLimit.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>

namespace {
long Clamp(rlim_t value) {
    if (value == RLIM_INFINITY || value > static_cast<rlim_t>(INT_MAX)) return INT_MAX;
    return static_cast<long>(value);
}
}  // namespace

long DescriptorSoftLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return INT_MAX;
    return Clamp(limit.rlim_cur);
}

long RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return INT_MAX;
    // Only the soft limit moves; an unprivileged process may raise it as far as the hard limit.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // Refused raises leave the soft limit as it was, which the system
        // check then reports.
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    return DescriptorSoftLimit();
}

int WorkersWithinDescriptorLimit(long softLimit) {
    // A soft limit of 1024 leaves 960 workers; a limit of 50 leaves -14, which is clamped to 1 so
    // that testing still runs one proxy at a time.
    const long left = softLimit - kDescriptorsForProgram;
    return static_cast<int>(std::clamp(left, 1L, static_cast<long>(INT_MAX)));
}

bool DescriptorLimitCovers(long softLimit, int maxThread) {
    return softLimit >= static_cast<long>(maxThread) + kDescriptorsForProgram;
}

SystemCheckResult CheckOpenFileLimit(long softLimit, int maxThread) {
    if (DescriptorLimitCovers(softLimit, maxThread))
        return {true, "Open files: up to " + std::to_string(softLimit) + " at once, enough for testing " +
                          std::to_string(maxThread) + " proxies at once (MaxThread). Nothing to do."};
    // MaxThread 1000 needs 1064, with 64 kept back.
    const long needed = static_cast<long>(maxThread) + kDescriptorsForProgram;
    const std::string text =
        "Your system lets Vantor open only " + std::to_string(softLimit) + " files and sockets at once. Testing " +
        std::to_string(maxThread) + " proxies at once (MaxThread) needs about " + std::to_string(needed) +
        ", so only " + std::to_string(WorkersWithinDescriptorLimit(softLimit)) +
        " proxies are tested at once and a large list takes longer.\r\n"
        "To raise the limit, set DefaultLimitNOFILE=" + std::to_string(needed) +
        " or more in /etc/systemd/user.conf and /etc/systemd/system.conf (or a \"nofile\" line in "
        "/etc/security/limits.conf), then log in again.\r\nDo you want to read how to raise it now?";
    return {false, text};
}
