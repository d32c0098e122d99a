#pragma once

#include <string>

// The open-file limit (RLIMIT_NOFILE) that bounds how many test workers can
// hold a socket at once.  Each worker holds one socket while it tests a
// proxy; the rest of the program (X connection, list and settings files,
// web fetches, the Firefox link) needs a few dozen more.

// Descriptors kept back for everything but the test workers.
constexpr long kDescriptorsForProgram = 64;

// The soft limit now; a very large or unlimited one reads as a large number.
long DescriptorSoftLimit();

// Raises the soft limit to the hard limit (done once at start).  Returns the
// soft limit afterwards.
long RaiseDescriptorLimit();

// How many workers fit under a soft limit: what is left after the program's
// own share, at least 1.
int WorkersWithinDescriptorLimit(long softLimit);

// Whether a soft limit covers maxThread workers with the program's share to spare.
bool DescriptorLimitCovers(long softLimit, int maxThread);

// The system check: what "System Check" says about the open-file limit.
struct SystemCheckResult {
    bool ok = true;
    std::string text;  // what the limit allows, or the warning with its question
};
SystemCheckResult CheckOpenFileLimit(long softLimit, int maxThread);

// Where the warning's Yes leads: how the open-file limit of a session is set.
inline constexpr char kOpenFileLimitHelpUrl[] =
    "https://www.freedesktop.org/software/systemd/man/latest/systemd-system.conf.html";
