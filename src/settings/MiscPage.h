#pragma once

#include <string>

#include "platform/UserInterface.h"
#include "settings/PageVerdict.h"
#include "settings/Settings.h"

// The "Misc" page of the settings sheet: how the program itself reaches the
// web for list downloads and network checks (ProxyOption, ProxyDownload),
// and the list service it asks, if any (VendorSite).

enum MiscControl : int {
    kIpEdit = 1057,
    kPortEdit = 1058,
    kDirectRadio = 1059,
    kSystemProxyRadio = 1060,
    kOwnProxyRadio = 1061,
    kListServiceEdit = 1100,
};

struct MiscPageFields {
    int radio = 0;  // 0 direct, 1 the desktop's proxy setting, 2 the proxy below
    std::string ip;
    std::string port;
    std::string listService;  // host or host:port; empty: none

    bool operator==(const MiscPageFields&) const = default;
};

inline constexpr char kMiscNoteText[] =
    "This option is for the users in Middle Eastern countries which block our website. This option is used for "
    "checking network status too.";
inline constexpr char kListServiceLabel[] = "List service";
inline constexpr char kListServiceNote[] =
    "The host (or host:port) of a list service you run or subscribe to; leave it empty for none.";
inline constexpr char kListServiceBlankText[] =
    "\"List service\" is a host name or address, with :port if needed, without blanks.";
inline constexpr char kProxyAddressMissingText[] =
    "Please input the IP and Port. If you don't know what to do please use the default settings.";

// The radio from ProxyOption; IP and Port are the first and second field of
// ProxyDownload split at ":".
MiscPageFields MiscFieldsFrom(const CSettings& settings);
// "Default": the direct connection radio; IP, Port and the list service stay.
void ResetMiscFields(MiscPageFields& fields);
// Refuses the third radio with an empty IP or Port, and a list service with
// blanks inside; otherwise stores the radio, IP + ":" + Port whatever radio
// is chosen, and the list service trimmed.  The caller saves the
// settings on acceptance.
PageVerdict CheckMiscPage(const MiscPageFields& fields, CSettings& settings, IUserInterface& ui);
