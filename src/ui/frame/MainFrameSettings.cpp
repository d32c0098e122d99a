// The settings sheet as the window's commands and the core's hosts open it.
#include "ui/frame/MainFrame.h"

#include "platform/Paths.h"
#include "switching/ProxySwitcher.h"
#include "ui/list/QuickList.h"
#include "ui/settings/VNTSettingDlg.h"

void CMainFrame::SaveSettingsFile() { SaveSettings(settings_, DataFolder() + "VNT_Setting.ini"); }

bool CMainFrame::OpenSettingsSheet(SheetPage startPage) {
    CVNTSettingDlg sheet(settings_, *this, [this] { SaveSettingsFile(); }, static_cast<CVNTSettingDlg::Page>(startPage),
                         this);
    return sheet.exec() == QDialog::Accepted && !destroyed_;
}

void CMainFrame::SettingsCommand() {
    OpenSettingsSheet(kSheetTestPage);
    // The session may have ended while the sheet was open.
    if (destroyed_) return;
    switcher_->OnSettingsChanged();
    listView_->ResetItemCount();
    listView_->RedrawVisibleRows();
    timer2_.start();
}

std::optional<CSettings> CMainFrame::OpenSwitchSettingsPage() {
    if (!OpenSettingsSheet(kSheetSwitchPage)) return std::nullopt;
    return settings_;
}

void CMainFrame::OpenDownloadConnectionPage() {
    // Asked by the run thread, which must not wait for the window.
    PostToWindowThread([this] { OpenSettingsSheet(kSheetMiscPage); });
}
