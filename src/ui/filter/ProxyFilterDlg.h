#pragma once

#include <memory>
#include <vector>

#include <QDialog>

#include "model/CountryTree.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Proxy Filter": the continents and countries with check boxes.  The dialog
// only shows the check tree and says how it was closed; the window applies
// or clears the filter.
class CProxyFilterDlg : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { Cancelled, Applied, Cleared };

    // flags: the country flags as they are now (the dialog keeps a copy).
    explicit CProxyFilterDlg(std::vector<int> flags, QWidget* parent = nullptr);
    ~CProxyFilterDlg() override;

    // The line naming the country data in use and its date, above the tree.
    void ShowDataLine(const QString& line);
    QLabel* DataLabel() const { return dataLine_; }

    Outcome Result() const { return outcome_; }
    // The country flags with the check boxes taken in.
    std::vector<int> Flags() const;

    QTreeWidget* Tree() const { return tree_; }
    QTreeWidgetItem* RootItem() const { return root_; }
    // The item of a country identifier; null when the tree does not list it.
    QTreeWidgetItem* CountryItem(int id) const;
    QTreeWidgetItem* ContinentItem(const QString& name) const;
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* ClearButton() const { return clear_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    void BuildTree();
    void OnItemChanged(QTreeWidgetItem* item);
    // Sets every check box from the check tree.
    void ShowStates();
    void Close(Outcome outcome);

    std::vector<int> flags_;
    std::unique_ptr<CCountryCheckTree> checks_;
    Outcome outcome_ = Outcome::Cancelled;
    bool showing_ = false;
    QLabel* dataLine_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QTreeWidgetItem* root_ = nullptr;
    std::vector<QTreeWidgetItem*> continents_;
    std::vector<std::vector<QTreeWidgetItem*>> countries_;
    QPushButton* apply_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
