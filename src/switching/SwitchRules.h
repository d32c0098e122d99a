#pragma once

#include <string>

#include "model/ProxyRecord.h"
#include "platform/UserInterface.h"

// Which records proxy switching may make the desktop's proxy.  A record
// whose last test says it does not work is never switched to, and a
// Transparent one (it shows the user's address to every site) only when
// the settings allow it.
enum class SwitchRefusal { kNone, kNotWorking, kTransparent };

SwitchRefusal RefusalOf(const CProxyRecord& record, bool allowTransparent);
inline bool Switchable(const CProxyRecord& record, bool allowTransparent) {
    return RefusalOf(record, allowTransparent) == SwitchRefusal::kNone;
}

// Counts the records left out of a selection for switching and says so.
class CLeftOutCount {
public:
    // True when record may join the switch list; otherwise it is counted.
    bool Admit(const CProxyRecord& record, bool allowTransparent);
    // The log line naming how many were left out and why; empty when none.
    std::string LogLine() const;
    // Logs that line, when any was left out.
    void Tell(IUserInterface& ui) const;

private:
    int notWorking_ = 0;
    int transparent_ = 0;
};
