/*
 * Draws the progress of a check on standard error, holding the run's shared output lock while it
 * writes so its lines do not interleave with other output. Update is throttled by the time since
 * the last draw: 200 ms on a terminal, 10 s otherwise. On a terminal each redraw returns the
 * cursor and clears the line, and the object remembers that it drew. Finish clears any drawn line,
 * then writes the closing summary with the seconds elapsed since construction.
 */
#include "cli/CheckProgress.h"

#include <unistd.h>

#include <cstdio>

namespace {

// A terminal line is redrawn five times a second; a log gets a line every
// ten seconds.
constexpr auto kTerminalPeriod = std::chrono::milliseconds(200);
constexpr auto kPlainPeriod = std::chrono::seconds(10);

}  // namespace

// lastDrawn_ starts at start_, so the first line appears only after one full period, not at once.
CCheckProgress::CCheckProgress(FILE* err, std::mutex& lock)
    : err_(err),
      lock_(lock),
      terminal_(isatty(fileno(err)) != 0),
      start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_) {}

std::string CCheckProgress::Line(int done, int total, int working, double seconds) {
    char text[160];
    // With no time elapsed the rate is 0 rather than a division by zero; e.g. 50 of 200 done in 10
    // s gives 5.0/s and (200 - 50) / 5 = 30 s left.
    const double rate = seconds > 0 ? done / seconds : 0;
    // The time left is left out when nothing is done yet or everything is done, where it would
    // divide by zero or read 0.
    if (rate > 0 && done < total) {
        std::snprintf(text, sizeof text, "%d/%d done, %d working, %.1f/s, %.0f s left", done, total, working, rate,
                      (total - done) / rate);
    } else {
        std::snprintf(text, sizeof text, "%d/%d done, %d working, %.1f/s", done, total, working, rate);
    }
    return text;
}

void CCheckProgress::Update(int done, int total, int working) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDrawn_ < (terminal_ ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(kTerminalPeriod)
                                      : std::chrono::duration_cast<std::chrono::steady_clock::duration>(kPlainPeriod)))
        return;
    lastDrawn_ = now;
    const std::string line = Line(done, total, working, std::chrono::duration<double>(now - start_).count());
    std::lock_guard lock(lock_);
    if (terminal_) {
        // The carriage return plus the erase-to-end-of-line escape overwrites the previous
        // progress line in place.
        std::fprintf(err_, "\r\033[K%s", line.c_str());
        drawn_ = true;
    } else {
        std::fprintf(err_, "%s\n", line.c_str());
    }
    std::fflush(err_);
}

void CCheckProgress::Finish(int tested, int working, bool stopped) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char line[160];
    std::snprintf(line, sizeof line, "%d proxies tested, %d working, %.1f s%s", tested, working, seconds,
                  stopped ? ", stopped" : "");
    std::lock_guard lock(lock_);
    // Clears the in-place line only if one was drawn, so a run shorter than one period writes just
    // the summary.
    if (terminal_ && drawn_) std::fputs("\r\033[K", err_);
    std::fprintf(err_, "%s\n", line);
    std::fflush(err_);
}
