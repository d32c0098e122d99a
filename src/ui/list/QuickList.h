#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QTableView>
#include <vector>

class CProxyRecord;

// The table model behind the proxy list.  It holds no rows: each cell is
// answered from the window's view list when the view asks for it.  The row
// count is the item count the window last set, so that rows are never read
// while the view list is being rebuilt.
class CProxyTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CProxyTableModel(const std::vector<CProxyRecord*>& view, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Sets the item count to the view list's length.
    void ResetItemCount();
    void RedrawRows(int first, int last);
    // The record of a row, or null beyond the view list.
    CProxyRecord* Record(int row) const;

private:
    const std::vector<CProxyRecord*>& view_;
    int itemCount_ = 0;
    QPixmap stateIcons_[5][3];  // by verdict (0, 3 or 4) and role
};

// The proxy list view: a virtual report list with state icons, coloured
// cells, tooltips, movable columns and a quick guide drawn over an empty list
// (the whole list empty, not only the rows a filter leaves).
class CQuickList : public QTableView {
    Q_OBJECT
public:
    CQuickList(const std::vector<CProxyRecord*>& view, const std::vector<CProxyRecord*>& master,
               QWidget* parent = nullptr);

    CProxyTableModel* ProxyModel() const { return model_; }
    // Sets the item count to the view list's length and repaints.
    void ResetItemCount();
    // Repaints one row (results of a test worker) or the rows in view.
    void RedrawRow(int row);
    void RedrawVisibleRows();
    // Selected rows in ascending order.
    std::vector<int> SelectedRows() const;
    void SelectAllRows();
    void ReverseSelection();
    // Where the quick guide sits inside the viewport.
    static QRect GuideRect();
    // The row under the mouse, or -1; its text takes the hot colour.
    int HotRow() const { return hotRow_; }
    static QColor HotTextColor() { return QColor(0, 102, 204); }

signals:
    void GuideClicked();
    void ContextMenuWanted(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Widens the columns in proportion to their usual widths so that they
    // fill a view wider than their sum; a narrower view scrolls.
    void FitColumns();
    void UpdateEmptyCursor();
    bool ShowsGuide() const;
    void SetHotRow(int row);

    CProxyTableModel* model_;
    const std::vector<CProxyRecord*>& master_;
    QPixmap guide_;
    int hotRow_ = -1;
};
