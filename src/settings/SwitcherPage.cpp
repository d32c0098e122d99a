#include "settings/SwitcherPage.h"

#include "settings/FieldInput.h"

SwitcherPageFields SwitcherFieldsFrom(const CSettings& s) {
    SwitcherPageFields f;
    f.interval = std::to_string(static_cast<unsigned>(s.SwitchInterval));
    f.changeIEProxy = s.ChangeIEProxy != 0;
    f.changeFFProxy = s.ChangeFFProxy != 0;
    return f;
}

void ResetSwitcherFields(SwitcherPageFields& f) {
    f.changeIEProxy = true;
    f.changeFFProxy = true;
}

PageVerdict CheckSwitcherPage(const SwitcherPageFields& f, CSettings& s, IUserInterface& ui) {
    const std::optional<unsigned> interval = ParseUnsignedField(f.interval);
    if (!interval) {
        ui.Message(kEnterPositiveIntegerText);
        return PageVerdict::Refuse(kIntervalEdit);
    }
    s.ChangeIEProxy = f.changeIEProxy ? 1 : 0;
    s.ChangeFFProxy = f.changeFFProxy ? 1 : 0;
    if (*interval > kMaxSwitchInterval) {
        ui.Message(kIntervalRangeText);
        return PageVerdict::Refuse(kIntervalEdit);
    }
    s.SwitchInterval = static_cast<int>(*interval);
    return PageVerdict::Accept();
}
