#pragma once

#include "platform/UserInterface.h"
#include "settings/Settings.h"
#include "settings/SwitcherPage.h"
#include "ui/settings/SettingPageDlg.h"

class QCheckBox;
class QLineEdit;

// The "Switch" page of the settings sheet: the automatic switching interval,
// the check of the active proxy, the hot key note and the two hidden boxes.  Its check lives in
// settings/SwitcherPage.
class CSettingSwitcherDlg : public CSettingPageDlg {
    Q_OBJECT
public:
    CSettingSwitcherDlg(CSettings& settings, IUserInterface& ui, QWidget* parent = nullptr);

    PageVerdict Check() override;
    void ResetToDefaults() override;

private:
    SwitcherPageFields Fields() const;
    void Show(const SwitcherPageFields& fields);

    CSettings& settings_;
    IUserInterface& ui_;
    QLineEdit* interval_;
    QCheckBox* changeIE_;
    QCheckBox* changeFF_;
    QLineEdit* watchInterval_;
    QLineEdit* watchFailures_;
    QCheckBox* switchTransparent_;
};
