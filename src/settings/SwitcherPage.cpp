/*
 * Converts between the settings record and the Switch page's fields, and checks the page on OK.
 * SwitcherFieldsFrom fills the fields as the page opens, and ResetSwitcherFields applies
 * "Default". CheckSwitcherPage writes the boxes and the three bounded numbers back into the
 * record, stopping at the first refused field and naming its control.
 */
#include "settings/SwitcherPage.h"

#include "settings/FieldInput.h"

namespace {
// The number typed in a field when it is at most limit; otherwise the
// refusal's text is shown and nothing is returned.
std::optional<unsigned> BoundedField(const std::string& text, unsigned least, unsigned limit, const char* rangeText,
                                     IUserInterface& ui) {
    // Text that does not parse gets the general positive-integer message, and only a parsed number
    // reaches the range check with the field's own text. Both bounds are inclusive: with least 1
    // and limit 99, 0 and 100 are refused while 1 and 99 pass.
    const std::optional<unsigned> value = ParseUnsignedField(text);
    if (!value) {
        ui.Message(kEnterPositiveIntegerText);
        return std::nullopt;
    }
    if (*value < least || *value > limit) {
        ui.Message(rangeText);
        return std::nullopt;
    }
    return value;
}
}  // namespace

SwitcherPageFields SwitcherFieldsFrom(const CSettings& s) {
    SwitcherPageFields f;
    // The field shows the stored value as unsigned, so a negative stored value appears as a large
    // number, which the range check then refuses.
    f.interval = std::to_string(static_cast<unsigned>(s.SwitchInterval));
    f.changeIEProxy = s.ChangeIEProxy != 0;
    f.changeFFProxy = s.ChangeFFProxy != 0;
    f.watchInterval = std::to_string(static_cast<unsigned>(s.WatchInterval));
    f.watchFailures = std::to_string(static_cast<unsigned>(s.WatchFailures));
    f.switchTransparent = s.SwitchTransparent != 0;
    return f;
}

void ResetSwitcherFields(SwitcherPageFields& f) {
    // A default-built record supplies the watch defaults (30 seconds, 2 failures), so they follow
    // the record's member initializers. The interval field is not touched.
    const CSettings defaults;
    f.changeIEProxy = true;
    f.changeFFProxy = true;
    f.watchInterval = std::to_string(defaults.WatchInterval);
    f.watchFailures = std::to_string(defaults.WatchFailures);
    f.switchTransparent = defaults.SwitchTransparent != 0;
}

PageVerdict CheckSwitcherPage(const SwitcherPageFields& f, CSettings& s, IUserInterface& ui) {
    // The boxes are stored first and stay stored even when a number below is refused. The numbers
    // go in page order, so an interval refusal leaves the record's watch values as they were.
    s.ChangeIEProxy = f.changeIEProxy ? 1 : 0;
    s.ChangeFFProxy = f.changeFFProxy ? 1 : 0;
    s.SwitchTransparent = f.switchTransparent ? 1 : 0;
    const std::optional<unsigned> interval = BoundedField(f.interval, 0, kMaxSwitchInterval, kIntervalRangeText, ui);
    if (!interval) return PageVerdict::Refuse(kIntervalEdit);
    s.SwitchInterval = static_cast<int>(*interval);
    const std::optional<unsigned> watch =
        BoundedField(f.watchInterval, 0, kMaxWatchInterval, kWatchIntervalRangeText, ui);
    if (!watch) return PageVerdict::Refuse(kWatchIntervalEdit);
    s.WatchInterval = static_cast<int>(*watch);
    const std::optional<unsigned> failures =
        BoundedField(f.watchFailures, 1, kMaxWatchFailures, kWatchFailuresRangeText, ui);
    if (!failures) return PageVerdict::Refuse(kWatchFailuresEdit);
    s.WatchFailures = static_cast<int>(*failures);
    return PageVerdict::Accept();
}
