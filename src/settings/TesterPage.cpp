/*
 * Links the Test page to the settings record. TesterFieldsFrom fills the page, ResetTesterFields
 * applies "Default", the click helpers keep the item boxes consistent with each other, and
 * CheckTesterPage validates and stores on OK. Every helper that changes an item recomputes "all"
 * through AllItemsOn, so after any of them "all" is on exactly when all seven items are.
 */
#include "settings/TesterPage.h"

#include <algorithm>
#include <cctype>

#include "settings/FieldInput.h"
#include "settings/ProbeTargets.h"

namespace {

// Lower-cases byte by byte through unsigned char, because std::tolower on a negative char is
// undefined. It is used only to search the judge for a scheme without regard to case.
std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

void RecomputeAll(TestItemBoxes& boxes) { boxes.all = AllItemsOn(boxes); }

}  // namespace

TesterPageFields TesterFieldsFrom(const CSettings& s) {
    TesterPageFields f;
    f.judge = s.ProxyJudge;
    // Max thread is shown signed because it is parsed with ParseIntField, unlike timeout and
    // retries.
    f.maxThread = std::to_string(s.MaxThread);
    // Unsigned fields: the classic page shows a negative stored value as the
    // unsigned number it is.
    f.timeout = std::to_string(static_cast<unsigned>(s.Timeout));
    f.retries = std::to_string(static_cast<unsigned>(s.RetryTimes));
    f.strictMode = s.StrictTest != 0;
    f.simulateBrowser = s.SimulateBrowser != 0;
    f.autoSort = s.AutoSort != 0;
    f.testAgainst = s.TestAgainst != 0;
    f.items.speed = s.TestDelay != 0;
    f.items.anonymity = s.TestAnon != 0;
    f.items.country = s.TestCountry != 0;
    f.items.https = s.TestSSL != 0;
    f.items.email = s.TestEmail != 0;
    // gateway and google come from the keyless switches, so they open off at each start unless
    // they were turned on in this run.
    f.items.gateway = s.gateway != 0;
    f.items.google = s.google != 0;
    RecomputeAll(f.items);
    f.httpsUrl = s.TestSSLUrl;
    f.httpsKeyword = s.TestSSLKeyword;
    f.mailHost = s.TestEmailHost;
    f.importKind = s.ImportKind;
    return f;
}

void ResetTesterFields(TesterPageFields& f, int osVersionCode) {
    // An OS code of 107 or above gives 20 threads, and a lower one gives 8.
    f.maxThread = osVersionCode >= 107 ? "20" : "8";
    f.timeout = "5";
    f.retries = "1";
    f.strictMode = false;
    f.simulateBrowser = false;
    f.autoSort = true;
    f.items.speed = true;
    f.items.anonymity = true;
    f.items.country = true;
    f.items.https = false;
    f.items.email = false;
    f.items.gateway = false;
    f.items.google = false;
    RecomputeAll(f.items);
}

bool AllItemsOn(const TestItemBoxes& b) {
    return b.anonymity && b.google && b.country && b.speed && b.gateway && b.https && b.email;
}

void AllClicked(TestItemBoxes& b) {
    const bool on = b.all;
    // Every item takes the state of the "all" box, so the rule that gateway needs anonymity holds,
    // because both end up equal.
    b.anonymity = b.google = b.country = b.speed = b.gateway = b.https = b.email = on;
}

void ItemClicked(TestItemBoxes& b) { RecomputeAll(b); }

void AnonymityClicked(TestItemBoxes& b) {
    // The gateway test reads the anonymity result.
    if (!b.anonymity) b.gateway = false;
    RecomputeAll(b);
}

void GatewayClicked(TestItemBoxes& b) {
    // Turning gateway on forces anonymity on, while turning it off leaves anonymity as it is.
    if (b.gateway) b.anonymity = true;
    RecomputeAll(b);
}

void StrictModeClicked(bool nowOn, bool& warned, IUserInterface& ui) {
    // warned stays set after the first warning, so turning strict mode off and on again shows
    // nothing until the page resets its flag.
    if (!nowOn || warned) return;
    warned = true;
    ui.Message(kStrictModeWarning);
}

PageVerdict CheckTesterPage(TesterPageFields& f, CSettings& s, IUserInterface& ui) {
    // What the edits hold must be readable before any step runs.
    if (HasControlCharacter(f.judge)) {
        ui.Message(ControlCharacterText("Proxyjudge"));
        return PageVerdict::Refuse(kJudgeEdit);
    }
    // All three numbers are parsed before any range check, so an unreadable retries field is
    // reported before an out-of-range thread count.
    const std::optional<int> maxThread = ParseIntField(f.maxThread);
    if (!maxThread) {
        ui.Message(kEnterIntegerText);
        return PageVerdict::Refuse(kMaxThreadEdit);
    }
    const std::optional<unsigned> timeout = ParseUnsignedField(f.timeout);
    if (!timeout) {
        ui.Message(kEnterPositiveIntegerText);
        return PageVerdict::Refuse(kTimeoutEdit);
    }
    const std::optional<unsigned> retries = ParseUnsignedField(f.retries);
    if (!retries) {
        ui.Message(kEnterPositiveIntegerText);
        return PageVerdict::Refuse(kRetriesEdit);
    }

    // Thread counts are clamped silently, e.g. 5000 becomes 1000 and 0 becomes 1, and the field
    // shows the clamped value. From 31 on the user is asked. Accepting the advice puts 20 in the
    // field and refuses, so the user sees it and presses OK again.
    const int threads = std::clamp(*maxThread, 1, 1000);
    f.maxThread = std::to_string(threads);
    if (threads >= 31 && ui.Ask(kMaxThreadAdvice)) {
        f.maxThread = "20";
        return PageVerdict::Refuse(kMaxThreadEdit);
    }
    s.MaxThread = threads;

    if (*timeout < 1 || *timeout > 100) {
        ui.Message(kTimeoutRangeText);
        return PageVerdict::Refuse(kTimeoutEdit);
    }
    s.Timeout = static_cast<int>(*timeout);

    if (*retries > 10) {
        ui.Message(kRetryRangeText);
        return PageVerdict::Refuse(kRetriesEdit);
    }
    s.RetryTimes = static_cast<int>(*retries);

    if (!f.judge.empty()) {
        const std::string lower = Lower(f.judge);
        // Judge pages are read through the proxies with plain HTTP requests;
        // "http://" put in front of an https address would name no page.
        if (lower.find("https://") != std::string::npos) {
            ui.Message(kHttpsJudgeText);
            return PageVerdict::Refuse(kJudgeEdit);
        }
        if (lower.find("http://") == std::string::npos) f.judge.insert(0, "http://");
        s.ProxyJudge = f.judge;
    }

    const TestItemBoxes& b = f.items;
    // gateway and google do not count here, so a page with only those two on is refused and focus
    // goes to "all".
    if (!b.speed && !b.anonymity && !b.https && !b.country && !b.email) {
        ui.Message(kNoTestItemOnPageText);
        return PageVerdict::Refuse(kAllCheck);
    }

    // The targets go into the CONNECT line sent to every proxy.
    HttpsTarget httpsTarget;
    // The targets are checked even when the https and e-mail items are off, so a bad target
    // refuses the page in any case.
    if (!ParseHttpsUrl(f.httpsUrl, httpsTarget)) {
        ui.Message(kHttpsUrlRefusedText);
        return PageVerdict::Refuse(kHttpsUrlEdit);
    }
    if (HasControlCharacter(f.httpsKeyword)) {
        ui.Message(ControlCharacterText("Https keyword"));
        return PageVerdict::Refuse(kHttpsKeywordEdit);
    }
    MailTarget mailTarget;
    if (!ParseMailHost(f.mailHost, mailTarget)) {
        ui.Message(kMailHostRefusedText);
        return PageVerdict::Refuse(kMailHostEdit);
    }
    // The three targets are stored only once all three have passed.
    s.TestSSLUrl = f.httpsUrl;
    s.TestSSLKeyword = f.httpsKeyword;
    s.TestEmailHost = f.mailHost;
    s.ImportKind = f.importKind;

    // The flags and item switches are stored last, so a refusal anywhere above leaves them as they
    // were. gateway and google are never written to the record here.
    s.StrictTest = f.strictMode ? 1 : 0;
    s.SimulateBrowser = f.simulateBrowser ? 1 : 0;
    s.AutoSort = f.autoSort ? 1 : 0;
    s.TestDelay = b.speed ? 1 : 0;
    s.TestAnon = b.anonymity ? 1 : 0;
    s.TestCountry = b.country ? 1 : 0;
    s.TestSSL = b.https ? 1 : 0;
    s.TestEmail = b.email ? 1 : 0;
    s.TestAgainst = f.testAgainst ? 1 : 0;
    return PageVerdict::Accept();
}
