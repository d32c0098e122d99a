#pragma once

#include "platform/UserInterface.h"
#include "settings/MiscPage.h"
#include "settings/Settings.h"
#include "ui/settings/SettingPageDlg.h"

class QButtonGroup;
class QLineEdit;

// The "Misc" page of the settings sheet: the connection used for list
// downloads and network checks.  Its check lives in settings/MiscPage.
class CSettingMiscDlg : public CSettingPageDlg {
    Q_OBJECT
public:
    CSettingMiscDlg(CSettings& settings, IUserInterface& ui, QWidget* parent = nullptr);

    PageVerdict Check() override;
    void ResetToDefaults() override;

private:
    MiscPageFields Fields() const;
    void Show(const MiscPageFields& fields);

    CSettings& settings_;
    IUserInterface& ui_;
    MiscPageFields initial_;  // as the page opened
    QButtonGroup* radios_;
    QLineEdit* ip_;
    QLineEdit* port_;
    QLineEdit* listService_;
};
