#pragma once

#include <functional>

#include <QDialog>

#include "platform/UserInterface.h"
#include "settings/Settings.h"

class QPushButton;
class QTabWidget;
class CSettingMiscDlg;
class CSettingPageDlg;
class CSettingSwitcherDlg;
class CSettingTesterDlg;

// "VNT Settings": the pages "Test", "Switch" and "Misc" with OK, Cancel and
// "Default" (no Apply).  OK runs the checks of the pages the user has
// looked at, in page order, saving after each page that accepts; the first
// refusal shows its page with the focus on the input to fix.  Cancel keeps
// nothing of what the pages hold.
class CVNTSettingDlg : public QDialog {
    Q_OBJECT
public:
    enum Page { kTestPage = 0, kSwitchPage = 1, kMiscPage = 2, kPageCount = 3 };

    // settings is the window's record, which the pages store into;
    // saveSettings writes it to the settings file.
    CVNTSettingDlg(CSettings& settings, IUserInterface& ui, std::function<void()> saveSettings, Page startPage,
                   QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return tabs_; }
    CSettingTesterDlg* TesterPage() const { return tester_; }
    CSettingSwitcherDlg* SwitcherPage() const { return switcher_; }
    CSettingMiscDlg* MiscPage() const { return misc_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* DefaultButton() const { return default_; }

public slots:
    void accept() override;

private:
    CSettingPageDlg* PageAt(int index) const;
    void ResetActivePage();

    std::function<void()> saveSettings_;
    QTabWidget* tabs_;
    CSettingTesterDlg* tester_;
    CSettingSwitcherDlg* switcher_;
    CSettingMiscDlg* misc_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* default_;
    // Pages the user has seen; a page never shown accepts without a check,
    // as one whose window was never created.
    bool shown_[kPageCount] = {false, false, false};
};
