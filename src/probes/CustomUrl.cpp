/*
 * Checks the test URL and keyword typed into a dialog, and tells the user through IUserInterface
 * about each refusal, warning or success. CheckableTestUrl serves the dialog's "Check" and is also
 * called inside AcceptCustomUrl. EvaluateTestPage judges a page that was already fetched.
 * AcceptCustomUrl writes the URL to the settings first and the keyword second.
 */
#include "probes/CustomUrl.h"

#include "probes/SpeedTarget.h"
#include "settings/FieldInput.h"

namespace {

std::string Trim(const std::string& text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    // find_last_not_of cannot be npos here, since a non-blank was found; "  ab \n" gives first 2,
    // last 3, length 2, so "ab".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::string PageTooBigText(std::size_t pageLength) {
    // Integer division rounds down: 70000 bytes show as 68KB.
    return "URL warning! The web page on the URL is too big (" + std::to_string(pageLength / 1024) +
           "KB). It may cause many proxies timeout. I recommend a smaller one.";
}

std::optional<std::string> CheckableTestUrl(const std::string& url, IUserInterface& ui) {
    // Checked on the trimmed text, so a newline pasted at either end is not refused.
    if (HasControlCharacter(Trim(url))) {
        ui.Message(ControlCharacterText("URL"));
        return std::nullopt;
    }
    std::optional<std::string> normal = NormaliseTestUrl(url);
    if (!normal) ui.Message(kHttpsTestUrlText);
    return normal;
}

CustomPageVerdict EvaluateTestPage(const std::string& page, const std::string& keyword, IUserInterface& ui) {
    CustomPageVerdict verdict;
    if (page.empty()) {
        ui.Message(kEmptyPageText);
        return verdict;
    }
    if (page.size() > kTestPageWarnLength) ui.Message(PageTooBigText(page.size()));
    const std::string wanted = Trim(keyword);
    // An empty keyword never counts as found, although find("") would match at 0.
    if (!wanted.empty() && page.find(wanted) != std::string::npos) {
        ui.Message(kSettingOkText);
        verdict.verified = true;
        return verdict;
    }
    // Declining leaves keyword unset, so the keyword field is left as typed.
    if (!ui.Ask(kKeywordQuestion)) return verdict;
    verdict.keyword = PickKeyword(page);
    // An empty pick is still returned as the keyword, with verified left false.
    if (verdict.keyword->empty()) {
        ui.Message(kNoKeywordText);
    } else {
        verdict.verified = true;
        ui.Message("We have set the keyword to \"" + *verdict.keyword + "\".");
    }
    return verdict;
}

CustomUrlOk AcceptCustomUrl(const std::string& url, const std::string& keyword, bool verified, CSettings& settings,
                            IUserInterface& ui) {
    const std::string trimmedUrl = Trim(url);
    if (trimmedUrl.empty()) {
        ui.Message(kEmptyUrlText);
        return CustomUrlOk::kStay;
    }
    // A refusal here has already shown its own message.
    const std::optional<std::string> normal = CheckableTestUrl(trimmedUrl, ui);
    if (!normal) return CustomUrlOk::kStay;
    const std::string trimmedKeyword = Trim(keyword);
    if (HasControlCharacter(trimmedKeyword)) {
        ui.Message(ControlCharacterText("Keyword"));
        return CustomUrlOk::kStay;
    }
    settings.TestAgainstUrl = *normal;
    if (trimmedKeyword.empty()) {
        ui.Message(kEmptyKeywordText);
        return CustomUrlOk::kStay;
    }
    settings.TestAgainstKeyword = trimmedKeyword;
    // A verified check skips the question, and answering no also saves and closes.
    if (verified || !ui.Ask(kCheckNowQuestion)) return CustomUrlOk::kSaveClose;
    return CustomUrlOk::kCheckNow;
}
