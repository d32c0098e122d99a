#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/UserInterface.h"
#include "settings/Settings.h"
#include "settings/TesterPage.h"
#include "ui/settings/SettingPageDlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The "Test" page of the settings sheet: judge, threads, time limit,
// retries, the advanced options and the test items.  What it checks lives
// in settings/TesterPage; this page shows the fields and routes the clicks.
class CSettingTesterDlg : public CSettingPageDlg {
    Q_OBJECT
public:
    // settings is the window's record.  The custom URL dialog's pair waits
    // on this page and reaches the record with the sheet's OK, so that the
    // sheet's Cancel keeps it out as it keeps out every other field.
    CSettingTesterDlg(CSettings& settings, IUserInterface& ui, QWidget* parent = nullptr);

    PageVerdict Check() override;
    void ResetToDefaults() override;

private:
    TesterPageFields Fields() const;
    void Show(const TesterPageFields& fields);
    void ShowItems(const TestItemBoxes& items);
    // A test item box was clicked; rule is the box's click rule.
    void ItemBoxClicked(void (*rule)(TestItemBoxes&));
    void OpenCustomUrl();

    CSettings& settings_;
    IUserInterface& ui_;
    std::optional<std::pair<std::string, std::string>> customUrl_;  // URL, keyword
    bool strictWarned_ = false;

    QLineEdit* judge_;
    QLineEdit* maxThread_;
    QLineEdit* timeout_;
    QLineEdit* retries_;
    QCheckBox* strict_;
    QCheckBox* autoSort_;
    QCheckBox* simulate_;
    QCheckBox* testAgainst_;
    QPushButton* configure_;
    QCheckBox* all_;
    QCheckBox* speed_;
    QCheckBox* anonymity_;
    QCheckBox* https_;
    QCheckBox* email_;
    QCheckBox* country_;
    QCheckBox* gateway_;
    QCheckBox* google_;
    QLineEdit* httpsUrl_;
    QLineEdit* httpsKeyword_;
    QLineEdit* mailHost_;
    QComboBox* importKind_;
};
