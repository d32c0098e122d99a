/*
 * Decides whether a record may be switched to, and counts by reason the records a selection left
 * out, turning those counts into one log line.
 */
#include "switching/SwitchRules.h"

#include "probes/Judge.h"

namespace {
// Count(1, ...) gives "1 proxy that does not work" and Count(3, ...) gives "3 proxies that do not
// work".
std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }
}  // namespace

SwitchRefusal RefusalOf(const CProxyRecord& record, bool allowTransparent) {
    // A record never tested, or one the list service vouches for, may still
    // be tried: the check before it is set decides.
    if (record.latency == kFailed || record.anonymity == kFailed) return SwitchRefusal::kNotWorking;
    if (record.anonymity == kLevelTransparent && !allowTransparent) return SwitchRefusal::kTransparent;
    return SwitchRefusal::kNone;
}

bool CLeftOutCount::Admit(const CProxyRecord& record, bool allowTransparent) {
    // RefusalOf tests for a failed record first, so a failed Transparent record is counted only as
    // not working.
    switch (RefusalOf(record, allowTransparent)) {
    case SwitchRefusal::kNotWorking:
        ++notWorking_;
        return false;
    case SwitchRefusal::kTransparent:
        ++transparent_;
        return false;
    case SwitchRefusal::kNone:
        break;
    }
    return true;
}

std::string CLeftOutCount::LogLine() const {
    if (notWorking_ == 0 && transparent_ == 0) return {};
    std::string parts;
    if (notWorking_ > 0) parts = Count(notWorking_, "proxy that does not work", "proxies that do not work");
    if (transparent_ > 0) {
        if (!parts.empty()) parts += " and ";
        parts += Count(transparent_, "Transparent proxy", "Transparent proxies") +
                 " (Transparent proxies may be allowed on the Switch page of the settings)";
    }
    // With 2 not working and 1 Transparent, the line reads "Left out of switching: 2 proxies that
    // do not work and 1 Transparent proxy (...)."
    return "Left out of switching: " + parts + ".\r\n";
}

void CLeftOutCount::Tell(IUserInterface& ui) const {
    const std::string line = LogLine();
    if (!line.empty()) ui.Log(line);
}
