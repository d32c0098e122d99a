// Getting results out of the window: the clipboard copy and the export dialog.
#include "ui/frame/MainFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>

#include "formats/SaveListRules.h"
#include "ui/export/SaveListDlg.h"
#include "ui/list/QuickList.h"

// Nothing is copied when no row is selected. The text is put on the clipboard as Latin-1, one
// character per byte, and the log line gets the row count.
void CMainFrame::CopyCommand() {
    const std::vector<int> rows = listView_->SelectedRows();
    if (rows.empty()) return;
    const std::string text = ClipboardText(list_.view, rows);
    QApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    Log(CopyLogLine(static_cast<int>(rows.size())));
}

// list_.exportList is filled either from the selected rows or from the whole view, and the save
// dialog then works on that list.
void CMainFrame::ExportCommand(bool selectedOnly) {
    if (selectedOnly) {
        const std::vector<int> rows = listView_->SelectedRows();
        if (rows.empty()) return;
        list_.exportList.clear();
        list_.exportList.reserve(rows.size());
        for (int row : rows) {
            // A selected row at or past the end of the view is skipped; with a view of 5 rows, row
            // 7 is ignored.
            if (static_cast<size_t>(row) < list_.view.size()) list_.exportList.push_back(list_.view[static_cast<size_t>(row)]);
        }
    } else {
        // The whole list is only taken while nothing changes it.
        if (busy_.load() != 0) return;
        list_.exportList = list_.view;
    }
    // Through these callbacks the dialog saves settings, shows messages, opens the saved file and
    // picks a folder via the window.
    SaveListDlgHost host;
    host.saveSettings = [this] { SaveSettingsFile(); };
    host.message = [this](const std::string& text) { Message(text); };
    host.openFile = [this](const QString& path) { OpenUrl(QUrl::fromLocalFile(path)); };
    host.chooseFolder = [this](const QString& title, const QString& startFolder) {
        // When options_.chooseFolder is set, it replaces the folder dialog.
        if (options_.chooseFolder) return options_.chooseFolder(title, startFolder);
        return QFileDialog::getExistingDirectory(this, title, startFolder, QFileDialog::ShowDirsOnly);
    };
    CSaveListDlg dialog(list_.exportList, settings_, list_.lastTestTime, std::move(host), this);
    dialog.exec();
}
