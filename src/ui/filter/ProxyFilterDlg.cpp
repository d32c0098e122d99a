/*
 * Shows the country filter as a checkable tree: one root, a level of continents, and a level of
 * countries under each continent. The checked states live in checks_, a CCountryCheckTree built
 * from the flags. Each click on an item is passed to checks_ by the item's continent and country
 * positions, and ShowStates then redraws every box from checks_. The showing_ flag makes the
 * itemChanged signals caused by that redraw be ignored. Apply and Clear accept the dialog while
 * Cancel rejects it; outcome_ records which button closed it, and Flags derives new flags from the
 * starting ones.
 */
#include "ui/filter/ProxyFilterDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kContinentRole = Qt::UserRole + 1;  // the continent's position, on every item below the root
// The country role of -1 is how OnItemChanged tells a continent from a country.
constexpr int kCountryRole = Qt::UserRole + 2;    // the country's position within its continent, -1 for a continent
constexpr Qt::ItemFlags kItemFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;

Qt::CheckState State(bool checked) { return checked ? Qt::Checked : Qt::Unchecked; }
}  // namespace

CProxyFilterDlg::CProxyFilterDlg(std::vector<int> flags, QWidget* parent)
    : QDialog(parent), flags_(std::move(flags)), checks_(std::make_unique<CCountryCheckTree>(flags_)) {
    setWindowTitle(QStringLiteral("Proxy Filter"));
    dataLine_ = new QLabel(this);
    dataLine_->setObjectName(QStringLiteral("country-data"));
    dataLine_->hide();
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    tree_->setObjectName(QStringLiteral("country-tree"));
    apply_ = new QPushButton(QStringLiteral("Apply Filter"), this);
    clear_ = new QPushButton(QStringLiteral("Clear Filter"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    apply_->setDefault(true);
    connect(apply_, &QPushButton::clicked, this, [this] { Close(Outcome::Applied); });
    connect(clear_, &QPushButton::clicked, this, [this] { Close(Outcome::Cleared); });
    connect(cancel_, &QPushButton::clicked, this, [this] { Close(Outcome::Cancelled); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply_);
    buttons->addWidget(clear_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(dataLine_);
    layout->addWidget(tree_);
    layout->addLayout(buttons);
    resize(270, 340);

    BuildTree();
    // Connected only after BuildTree, so setting the first check states calls nothing here.
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnItemChanged(item); });
}

CProxyFilterDlg::~CProxyFilterDlg() = default;

void CProxyFilterDlg::ShowDataLine(const QString& line) {
    dataLine_->setText(line);
    // An empty line hides the label, so it takes no room in the layout.
    dataLine_->setVisible(!line.isEmpty());
}

void CProxyFilterDlg::BuildTree() {
    const std::vector<ContinentEntry>& continents = checks_->Continents();
    QList<QTreeWidgetItem*> all;
    root_ = new QTreeWidgetItem(QStringList(QStringLiteral("Show All Countries")));
    root_->setFlags(kItemFlags);
    for (size_t c = 0; c < continents.size(); ++c) {
        auto* continent = new QTreeWidgetItem(root_, QStringList(QString::fromStdString(continents[c].name)));
        continent->setFlags(kItemFlags);
        continent->setData(0, kContinentRole, static_cast<int>(c));
        continent->setData(0, kCountryRole, -1);
        continents_.push_back(continent);
        std::vector<QTreeWidgetItem*> countries;
        for (size_t k = 0; k < continents[c].countries.size(); ++k) {
            const CountryEntry& entry = continents[c].countries[k];
            // The database's names are Latin-1 text.
            auto* country = new QTreeWidgetItem(continent, QStringList(QString::fromLatin1(entry.label)));
            country->setFlags(kItemFlags);
            // Qt::UserRole holds the country's id, which CountryItem searches for.
            country->setData(0, Qt::UserRole, entry.id);
            country->setData(0, kContinentRole, static_cast<int>(c));
            country->setData(0, kCountryRole, static_cast<int>(k));
            countries.push_back(country);
        }
        // countries_[c] runs parallel to continents_[c] and to checks_'s continent c, with index k
        // matching the check tree's country k.
        countries_.push_back(std::move(countries));
    }
    ShowStates();
    tree_->addTopLevelItem(root_);
    root_->setExpanded(true);
}

void CProxyFilterDlg::ShowStates() {
    showing_ = true;
    // setCheckState raises itemChanged, and showing_ makes OnItemChanged ignore those signals.
    root_->setCheckState(0, State(checks_->Root()));
    for (size_t c = 0; c < continents_.size(); ++c) {
        continents_[c]->setCheckState(0, State(checks_->Continent(c)));
        for (size_t k = 0; k < countries_[c].size(); ++k) countries_[c][k]->setCheckState(0, State(checks_->Country(c, k)));
    }
    showing_ = false;
}

void CProxyFilterDlg::OnItemChanged(QTreeWidgetItem* item) {
    if (showing_) return;
    // The check box has already turned; the check tree turns the item with
    // it and applies the rules to its children and parent.
    tree_->setCurrentItem(item);
    item->setExpanded(true);
    // The new state of the item is not read here; checks_ is told only which item was clicked.
    if (item == root_) {
        checks_->ClickRoot();
    } else {
        const size_t c = static_cast<size_t>(item->data(0, kContinentRole).toInt());
        const int k = item->data(0, kCountryRole).toInt();
        if (k < 0) {
            checks_->ClickContinent(c);
        } else {
            checks_->ClickCountry(c, static_cast<size_t>(k));
        }
    }
    // Every box is redrawn, because one click can change a continent, its countries and the root.
    ShowStates();
}

// The new flags are derived from the flags the dialog started with.
std::vector<int> CProxyFilterDlg::Flags() const { return checks_->Flags(flags_); }

QTreeWidgetItem* CProxyFilterDlg::CountryItem(int id) const {
    // A linear search that returns the first country with this id, or nullptr if no country has
    // it.
    for (const auto& countries : countries_)
        for (QTreeWidgetItem* item : countries)
            if (item->data(0, Qt::UserRole).toInt() == id) return item;
    return nullptr;
}

QTreeWidgetItem* CProxyFilterDlg::ContinentItem(const QString& name) const {
    // Matches by displayed continent name.
    for (QTreeWidgetItem* item : continents_)
        if (item->text(0) == name) return item;
    return nullptr;
}

void CProxyFilterDlg::Close(Outcome outcome) {
    outcome_ = outcome;
    // Apply and Clear both accept, so callers tell them apart by the recorded outcome.
    if (outcome == Outcome::Cancelled) {
        reject();
    } else {
        accept();
    }
}
