// The country filter's bar and dialog, and the system check, as the window
// runs them.
#include "ui/frame/MainFrame.h"

#include <cstdlib>

#include "common/CommandIds.h"
#include "model/CountryData.h"
#include "model/CountryFilter.h"
#include "model/CountryTable.h"
#include "model/ListModel.h"
#include "platform/DescriptorLimit.h"
#include "platform/Paths.h"
#include "platform/SessionCheck.h"
#include "probes/TestRun.h"
#include "switching/ProxySwitcher.h"
#include "ui/filter/FilterBar.h"
#include "ui/filter/ProxyFilterDlg.h"
#include "ui/help/SysWarningDlg.h"
#include "ui/hotkey/SessionHotKey.h"
#include "ui/list/QuickList.h"
#include "ui/tray/SystemTray.h"

// Filtering is refused while a test runs. With an empty master list, the load-list command runs
// instead of the filter dialog.
void CMainFrame::FilterBarCommand() {
    if (busy_.load() == kBusyTesting) {
        Message("Please do not filter the list while checking the proxies.");
    } else if (list_.master.empty()) {
        OnCommand(ID_LOAD_LIST);
    } else {
        OpenFilterDialog();
    }
}

// The dialog starts from the stored flags and a line that describes the country data. Its outcome
// decides whether the new flags are applied, the filter is cleared, or nothing changes on cancel.
void CMainFrame::OpenFilterDialog() {
    CProxyFilterDlg dialog(settings_.ConntryFilters, this);
    dialog.ShowDataLine(QString::fromStdString(CountryDataLine(DescribeCountryData(model_->Countries().Files()))));
    dialog.exec();
    switch (dialog.Result()) {
    case CProxyFilterDlg::Outcome::Applied: ApplyCountryFilter(dialog.Flags()); break;
    case CProxyFilterDlg::Outcome::Cleared: ClearCountryFilter(); break;
    case CProxyFilterDlg::Outcome::Cancelled: break;
    }
}

// The flags are stored and saved first. The selection is cleared before the view is rebuilt, the
// row count is reset after it, and the bar shows the text made from the flags and the result.
void CMainFrame::ApplyCountryFilter(const std::vector<int>& flags) {
    settings_.ConntryFilters = flags;
    SaveSettingsFile();
    listView_->clearSelection();
    // The leading :: calls the free function, not this member of the same name.
    const CountryFilterResult result = ::ApplyCountryFilter(list_, flags, settings_.Items());
    listView_->ResetItemCount();
    filterBar_->SetText(QString::fromLatin1(CountryFilterText(flags, result)));
    ScheduleStatusRefresh();
    UpdateCommandStates();
}

// The flag vector is grown to CountryIdCount with 1s, and its first that-many entries are set to
// 1. With 3 stored flags and 250 countries, 247 are appended and all 250 read 1; stored entries
// beyond the count are kept. Countries are then looked up again and every record is shown.
void CMainFrame::ClearCountryFilter() {
    const size_t countries = static_cast<size_t>(CountryIdCount());
    if (settings_.ConntryFilters.size() < countries) settings_.ConntryFilters.resize(countries, 1);
    std::fill(settings_.ConntryFilters.begin(), settings_.ConntryFilters.begin() + static_cast<long>(countries), 1);
    SaveSettingsFile();
    listView_->clearSelection();
    model_->LookUpCountries();
    model_->ShowAllRefresh();
}

// The check's dialog comes first, then the offer to update country data that is old.
void CMainFrame::SystemCheckCommand() {
    RunSystemCheck();
    OfferCountryDataUpdateWhenOld();
}

// The display server is judged from three environment variables. The hot-key fields are filled
// only when a hot-key object exists, and the proxy backend reads "none" without a switcher.
SessionFacts CMainFrame::CurrentSessionFacts() const {
    SessionFacts facts;
    facts.display = DisplayServerOf(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"),
                                    std::getenv("DISPLAY"));
    // Whether this window hides into a tray.
    facts.trayAvailable = tray_->HasIcon();
    if (hotKey_) {
        facts.hotKey = hotKey_->Route();
        facts.hotKeyTrigger = hotKey_->Trigger().toStdString();
    }
    facts.proxyBackend = switcher_ ? switcher_->Desktop().Name() : "none";
    return facts;
}

// The text joins the session facts and the open-file limit check against MaxThread, and each CRLF
// becomes a blank line in the dialog.
void CMainFrame::RunSystemCheck() {
    OnWindowThread([this] {
        const SystemCheckResult limit = CheckOpenFileLimit(DescriptorSoftLimit(), settings_.MaxThread);
        const std::string text = SessionCheckText(CurrentSessionFacts()) + limit.text;
        // A short open-file limit asks whether to read how to raise it.
        CSysWarningDlg dialog(QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n\n")),
                              !limit.ok, isVisible() ? this : nullptr);
        const bool yes = dialog.exec() == QDialog::Accepted;
        // When the limit is enough, the dialog's answers are ignored and no setting changes.
        // Otherwise the don't-show-again choice is saved into CheckSystem, and a yes opens the
        // help page.
        if (limit.ok) return;
        settings_.CheckSystem = dialog.DontShowAgain();
        SaveSettingsFile();
        if (yes) OpenUrl(QUrl(QString::fromLatin1(kOpenFileLimitHelpUrl)));
    });
}
