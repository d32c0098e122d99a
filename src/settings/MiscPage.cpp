/*
 * Moves the Misc page's values between the settings and the page's fields, and checks them when
 * the sheet's OK is pressed. MiscFieldsFrom splits ProxyDownload into IP and Port. CheckMiscPage
 * checks IP, Port, the list service, then the proxy address, names the control to focus on the
 * first failure, and writes the settings only after every check passes. A refusal therefore leaves
 * the settings untouched.
 */
#include "settings/MiscPage.h"

#include <string_view>

#include "settings/FieldInput.h"

namespace {

// The i-th ":"-separated field of text; empty past the last one.
std::string Field(std::string_view text, size_t i) {
    size_t start = 0;
    for (size_t n = 0; n < i; ++n) {
        const size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) return {};
        start = colon + 1;
    }
    const size_t end = text.find(':', start);
    // Without a later colon the field runs to the end of text.
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace

MiscPageFields MiscFieldsFrom(const CSettings& s) {
    MiscPageFields f;
    // A value outside the three radios leaves none of them chosen, as the
    // classic radio group does; the check then stores it unchanged.
    f.radio = s.ProxyOption;
    f.ip = Field(s.ProxyDownload, 0);
    f.port = Field(s.ProxyDownload, 1);
    f.listService = s.VendorSite;
    return f;
}

void ResetMiscFields(MiscPageFields& f) { f.radio = 0; }

PageVerdict CheckMiscPage(const MiscPageFields& f, CSettings& s, IUserInterface& ui) {
    if (HasControlCharacter(f.ip)) {
        ui.Message(ControlCharacterText("IP"));
        return PageVerdict::Refuse(kIpEdit);
    }
    if (HasControlCharacter(f.port)) {
        ui.Message(ControlCharacterText("Port"));
        return PageVerdict::Refuse(kPortEdit);
    }
    // Trims spaces and tabs at the ends only; blanks left inside are refused below.
    const size_t first = f.listService.find_first_not_of(" \t");
    const std::string listService =
        first == std::string::npos ? std::string()
                                   : f.listService.substr(first, f.listService.find_last_not_of(" \t") - first + 1);
    // Checked on the untrimmed text, so a tab at either end is refused here rather than trimmed
    // away.
    if (HasControlCharacter(f.listService)) {
        ui.Message(ControlCharacterText(kListServiceLabel));
        return PageVerdict::Refuse(kListServiceEdit);
    }
    // After the check above only spaces can be left inside, so this catches a value like "my
    // host".
    if (listService.find_first_of(" \t") != std::string::npos) {
        ui.Message(kListServiceBlankText);
        return PageVerdict::Refuse(kListServiceEdit);
    }
    // Only the own-proxy radio needs an address; the focus goes to IP when it is empty, else to
    // Port.
    if (f.radio == 2 && (f.ip.empty() || f.port.empty())) {
        ui.Message(kProxyAddressMissingText);
        return PageVerdict::Refuse(f.ip.empty() ? kIpEdit : kPortEdit);
    }
    s.ProxyOption = f.radio;
    // Stored even when both are blank, which gives ":".
    s.ProxyDownload = f.ip + ":" + f.port;
    s.VendorSite = listService;
    return PageVerdict::Accept();
}
