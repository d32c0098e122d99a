/*
 * Runs the export dialog. It sorts the export list into categories with BuildExportCategories,
 * then renders them through BuildExportText into an editable CTextPreview, showing the line total
 * beside it. Country and speed change how the records are grouped, so those two boxes rebuild the
 * categories and then the text; every other box only rebuilds the text from the cached
 * categories_. Save writes the preview's bytes to the stored path and leaves the dialog open. Both
 * Save and Exit first store the options in the settings and call the host's saveSettings.
 * exportList_ is a reference, so the caller's vector must outlive the dialog.
 */
#include "ui/export/SaveListDlg.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "formats/SaveListRules.h"
#include "settings/Settings.h"
#include "ui/export/TextPreview.h"

CSaveListDlg::CSaveListDlg(const std::vector<CProxyRecord*>& exportList, CSettings& settings, std::string lastTestTime,
                           SaveListDlgHost host, QWidget* parent)
    : QDialog(parent),
      exportList_(exportList),
      settings_(settings),
      lastTestTime_(std::move(lastTestTime)),
      host_(std::move(host)) {
    setWindowTitle(QStringLiteral("Export Lists"));
    auto box = [this](const char* label) {
        auto* b = new QCheckBox(QString::fromLatin1(label), this);
        // Naming each box after its label is what lets Option find it with findChild.
        b->setObjectName(QString::fromLatin1(label));
        return b;
    };
    level1_ = box("level 1");
    level2_ = box("level 2");
    level3_ = box("level 3");
    https_ = box("https");
    unchecked_ = box("unchecked");
    timeout_ = box("timeout");
    google_ = box("google");
    // The google box stays hidden, but its state is still shown, read back and stored like the
    // others.
    google_->hide();
    country_ = box("country");
    speed_ = box("speed");
    noTitle_ = box("no title");

    auto* filter = new QGroupBox(QStringLiteral("Filter"), this);
    auto* filterGrid = new QGridLayout(filter);
    filterGrid->addWidget(level1_, 0, 0);
    filterGrid->addWidget(level2_, 0, 1);
    filterGrid->addWidget(level3_, 0, 2);
    filterGrid->addWidget(https_, 1, 0);
    filterGrid->addWidget(unchecked_, 1, 1);
    filterGrid->addWidget(timeout_, 1, 2);
    filterGrid->addWidget(google_, 2, 0);
    auto* option = new QGroupBox(QStringLiteral("Option"), this);
    auto* optionRow = new QVBoxLayout(option);
    optionRow->addWidget(country_);
    optionRow->addWidget(speed_);
    optionRow->addWidget(noTitle_);
    auto* groups = new QHBoxLayout;
    groups->addWidget(filter, 3);
    groups->addWidget(option, 1);

    path_ = new QLineEdit(this);
    browse_ = new QPushButton(QStringLiteral("Browse"), this);
    browse_->setAutoDefault(false);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Save as"), this));
    pathRow->addWidget(path_, 1);
    pathRow->addWidget(browse_);

    // Paints only the lines in view until the user edits, so a preview of
    // tens of megabytes opens at once.
    preview_ = new CTextPreview(this);
    preview_->setMinimumSize(460, 260);

    total_ = new QLineEdit(this);
    total_->setReadOnly(true);
    total_->setMaximumWidth(100);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    exit_ = new QPushButton(QStringLiteral("Exit"), this);
    save_->setDefault(true);
    exit_->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Total:"), this));
    bottom->addWidget(total_);
    bottom->addStretch(1);
    bottom->addWidget(save_);
    bottom->addWidget(exit_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(pathRow);
    layout->addWidget(preview_, 1);
    layout->addLayout(bottom);

    for (QCheckBox* b : {level1_, level2_, level3_, https_, unchecked_, timeout_, google_, noTitle_})
        connect(b, &QCheckBox::clicked, this, &CSaveListDlg::BuildText);
    for (QCheckBox* b : {country_, speed_}) {
        connect(b, &QCheckBox::clicked, this, [this] {
            BuildCategories();
            BuildText();
        });
    }
    connect(browse_, &QPushButton::clicked, this, &CSaveListDlg::Browse);
    connect(save_, &QPushButton::clicked, this, &CSaveListDlg::accept);
    connect(exit_, &QPushButton::clicked, this, &CSaveListDlg::reject);
    // The shortcut covers the whole dialog and its children, so Ctrl+A selects the preview's text
    // even while a check box has focus.
    auto* selectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
    selectAll->setContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAll, &QShortcut::activated, preview_, &CTextPreview::SelectAll);

    // Options are shown before BuildCategories because the categories read the country and speed
    // boxes.
    ShowOptions(OpeningExportOptions(settings_, exportList_));
    // Disabled after its stored state is shown, so the country box displays that state but the
    // user cannot change it.
    country_->setEnabled(false);
    path_->setText(QString::fromLocal8Bit(settings_.SaveFilePath.c_str()));
    BuildCategories();
    BuildText();
}

QCheckBox* CSaveListDlg::Option(const QString& label) const { return findChild<QCheckBox*>(label); }

ExportOptions CSaveListDlg::ReadOptions() const {
    ExportOptions o;
    o.level1 = level1_->isChecked();
    o.level2 = level2_->isChecked();
    o.level3 = level3_->isChecked();
    o.https = https_->isChecked();
    o.unchecked = unchecked_->isChecked();
    o.timeout = timeout_->isChecked();
    o.google = google_->isChecked();
    o.country = country_->isChecked();
    o.speed = speed_->isChecked();
    o.noTitle = noTitle_->isChecked();
    return o;
}

void CSaveListDlg::ShowOptions(const ExportOptions& o) {
    level1_->setChecked(o.level1);
    level2_->setChecked(o.level2);
    level3_->setChecked(o.level3);
    https_->setChecked(o.https);
    unchecked_->setChecked(o.unchecked);
    timeout_->setChecked(o.timeout);
    google_->setChecked(o.google);
    country_->setChecked(o.country);
    speed_->setChecked(o.speed);
    noTitle_->setChecked(o.noTitle);
}

void CSaveListDlg::BuildCategories() {
    // The last argument tells the builder whether anonymity testing is on, because TestAnon is not
    // zero.
    categories_ = BuildExportCategories(exportList_, country_->isChecked(), speed_->isChecked(), settings_.TestAnon != 0);
}

void CSaveListDlg::BuildText() {
    // The title is built from the settings and the time of the last test that the dialog was
    // given.
    ExportText built = BuildExportText(categories_, ReadOptions(), ExportTitleFrom(settings_, lastTestTime_),
                                       settings_.TestAnon != 0);
    // Replacing the preview text also throws away any edit the user made in the preview.
    preview_->SetText(std::move(built.text));
    total_->setText(QString::number(built.total));
}

std::string CSaveListDlg::PreviewBytes() const { return preview_->Bytes(); }

void CSaveListDlg::StoreOptions() {
    // The path box's text is handed over in local 8-bit encoding, the same encoding it is read
    // back with in the constructor and in accept.
    StoreExportOptions(settings_, ReadOptions(), path_->text().toLocal8Bit().toStdString());
    if (host_.saveSettings) host_.saveSettings();
}

void CSaveListDlg::Browse() {
    if (!host_.chooseFolder) return;
    // The folder picker starts in the directory of the path now in the box.
    const QString folder =
        host_.chooseFolder(QString::fromLatin1(kExportBrowseTitle), QFileInfo(path_->text()).absolutePath());
    if (folder.isEmpty()) return;
    // An empty path from ExportPathInFolder means no file path could be made in that folder; the
    // user sees kExportNoFolder and the box keeps its old path.
    const std::string path = ExportPathInFolder(folder.toLocal8Bit().toStdString());
    if (path.empty()) {
        if (host_.message) host_.message(kExportNoFolder);
        return;
    }
    path_->setText(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())));
}

void CSaveListDlg::accept() {
    // Storing first passes the path box's text to StoreExportOptions before the write reads
    // settings_.SaveFilePath.
    StoreOptions();
    const std::string failure =
        WriteExportFile(settings_.SaveFilePath, preview_->Edited() ? preview_->Bytes() : preview_->Text());
    // A non-empty string from WriteExportFile is the failure message; the file is then not opened.
    // In both cases the dialog stays open, because QDialog::accept is never called.
    if (!failure.empty()) {
        if (host_.message) host_.message(failure);
        return;
    }
    if (host_.openFile) host_.openFile(QString::fromLocal8Bit(settings_.SaveFilePath.c_str()));
}

void CSaveListDlg::reject() {
    StoreOptions();
    QDialog::reject();
}
