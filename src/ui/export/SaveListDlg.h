#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "formats/ExportText.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class CProxyRecord;
class CTextPreview;
struct CSettings;

// What the export dialog reaches outside itself.
struct SaveListDlgHost {
    // Saves the settings record after the dialog stored its options there.
    std::function<void()> saveSettings;
    // A message box titled "Vantor".
    std::function<void(const std::string& text)> message;
    // Opens the saved file in the desktop's program for it.
    std::function<void(const QString& path)> openFile;
    // Browse: asks for a folder; empty when the user cancels.
    std::function<QString(const QString& title, const QString& startFolder)> chooseFolder;
};

// "Export Lists": sorts the export list into categories, shows the text it
// would write in an editable preview, and saves that text to a file.
class CSaveListDlg : public QDialog {
    Q_OBJECT
public:
    CSaveListDlg(const std::vector<CProxyRecord*>& exportList, CSettings& settings, std::string lastTestTime,
                 SaveListDlgHost host, QWidget* parent = nullptr);

    // The check boxes by their labels ("level 1" ... "google"), for tests.
    QCheckBox* Option(const QString& label) const;
    QLineEdit* PathEdit() const { return path_; }
    CTextPreview* Preview() const { return preview_; }
    QLineEdit* TotalBox() const { return total_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* ExitButton() const { return exit_; }
    QPushButton* BrowseButton() const { return browse_; }

    // The bytes Save would write: the built text, or the user's edit of it.
    std::string PreviewBytes() const;

public slots:
    void accept() override;  // Save; the dialog stays open
    void reject() override;  // Exit

private:
    ExportOptions ReadOptions() const;
    void ShowOptions(const ExportOptions& options);
    void BuildCategories();
    void BuildText();
    void StoreOptions();
    void Browse();

    const std::vector<CProxyRecord*>& exportList_;
    CSettings& settings_;
    std::string lastTestTime_;
    SaveListDlgHost host_;
    ExportCategories categories_;

    QCheckBox* level1_;
    QCheckBox* level2_;
    QCheckBox* level3_;
    QCheckBox* https_;
    QCheckBox* unchecked_;
    QCheckBox* timeout_;
    QCheckBox* google_;
    QCheckBox* country_;
    QCheckBox* speed_;
    QCheckBox* noTitle_;
    QLineEdit* path_;
    QPushButton* browse_;
    CTextPreview* preview_;
    QLineEdit* total_;
    QPushButton* save_;
    QPushButton* exit_;
};
