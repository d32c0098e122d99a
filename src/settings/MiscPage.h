#pragma once

#include <string>

#include "platform/UserInterface.h"
#include "settings/PageVerdict.h"
#include "settings/Settings.h"

// The "Misc" page of the settings sheet: how the program itself reaches the
// web for list downloads and network checks (ProxyOption, ProxyDownload).

enum MiscControl : int {
    kIpEdit = 1057,
    kPortEdit = 1058,
    kDirectRadio = 1059,
    kSystemProxyRadio = 1060,
    kOwnProxyRadio = 1061,
};

struct MiscPageFields {
    int radio = 0;  // 0 direct, 1 the desktop's proxy setting, 2 the proxy below
    std::string ip;
    std::string port;

    bool operator==(const MiscPageFields&) const = default;
};

inline constexpr char kMiscNoteText[] =
    "This option is for the users in Middle Eastern countries which block our website. This option is used for "
    "checking network status too.";
inline constexpr char kProxyAddressMissingText[] =
    "Please input the IP and Port. If you don't know what to do please use the default settings.";

// The radio from ProxyOption; IP and Port are the first and second field of
// ProxyDownload split at ":".
MiscPageFields MiscFieldsFrom(const CSettings& settings);
// "Default": the direct connection radio; IP and Port stay.
void ResetMiscFields(MiscPageFields& fields);
// Refuses the third radio with an empty IP or Port; otherwise stores the
// radio and IP + ":" + Port whatever radio is chosen.  The caller saves the
// settings on acceptance.
PageVerdict CheckMiscPage(const MiscPageFields& fields, CSettings& settings, IUserInterface& ui);
