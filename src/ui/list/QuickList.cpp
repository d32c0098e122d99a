/*
 * Shows the proxy list as a QTableView over CProxyTableModel, which reads rows from a vector of
 * record pointers held elsewhere and turns each cell into display data through DescribeCell. The
 * model's row count is a snapshot taken by ResetItemCount, so after the vector changes the owner
 * must call ResetItemCount before new rows appear; single records are repainted through RedrawRow
 * or RedrawVisibleRows. The view tracks the hovered row for the delegate's hot colour, spreads
 * spare width over the columns, and paints a clickable guide picture while both its rows and the
 * master vector are empty.
 */
#include "ui/list/QuickList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "model/ProxyRecord.h"
#include "platform/Paths.h"
#include "ui/frame/Artwork.h"
#include "ui/list/ListCells.h"
#include "ui/list/QuickHeader.h"

namespace {

// data() cuts tooltips to this many characters.
constexpr int kTooltipLimit = 79;

// Column 0 shows only the state icon, centred, and never the selection
// highlight; every other cell is drawn as usual, in the hot colour while the
// mouse is over its row and the row is not selected.
class CStateIconDelegate : public QStyledItemDelegate {
public:
    explicit CStateIconDelegate(CQuickList* view) : QStyledItemDelegate(view), view_(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != 0) {
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            // Only unselected rows take the hot colour; selected rows keep the highlight's text
            // colour.
            if (index.row() == view_->HotRow() && !(opt.state & QStyle::State_Selected))
                opt.palette.setColor(QPalette::Text, CQuickList::HotTextColor());
            const QWidget* widget = option.widget;
            QStyle* style = widget ? widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        // The icon cell is filled with the base colour instead of the highlight, so selection
        // never tints it.
        painter->fillRect(option.rect, option.palette.base());
        QVariant icon = index.data(Qt::DecorationRole);
        if (!icon.canConvert<QPixmap>()) return;
        QPixmap pm = icon.value<QPixmap>();
        // deviceIndependentSize gives the logical size, so a high-DPI pixmap is drawn at its
        // intended size and centred in the cell.
        QRect target(QPoint(0, 0), pm.deviceIndependentSize().toSize());
        target.moveCenter(option.rect.center());
        painter->drawPixmap(target, pm);
    }

private:
    CQuickList* view_;
};

}  // namespace

CProxyTableModel::CProxyTableModel(const std::vector<CProxyRecord*>& view, QObject* parent)
    : QAbstractTableModel(parent), view_(view) {
    // Icons for the three verdicts and three roles are built once here, so that data() only looks
    // them up.
    for (int verdict : {int{kStatusUnknown}, int{kStatusGood}, int{kStatusBad}})
        for (int role = 0; role < 3; ++role) stateIcons_[verdict][role] = StateIcon(verdict, role);
}

// itemCount_ changes only inside ResetItemCount's reset bracket, so the views always see a
// consistent count.
int CProxyTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : itemCount_; }

int CProxyTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kListColumnCount; }

CProxyRecord* CProxyTableModel::Record(int row) const {
    // A row past the end of the vector gives null, and data() then returns nothing.
    if (row < 0 || static_cast<size_t>(row) >= view_.size()) return nullptr;
    return view_[static_cast<size_t>(row)];
}

QVariant CProxyTableModel::data(const QModelIndex& index, int role) const {
    const CProxyRecord* record = Record(index.row());
    if (!record || index.column() < 0 || index.column() >= kListColumnCount) return {};
    switch (role) {
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::DisplayRole: return DescribeCell(*record, index.column()).text;
    case Qt::ForegroundRole: return DescribeCell(*record, index.column()).color;
    case Qt::ToolTipRole: {
        // Example: a 100-character tooltip shows its first 79 characters; an empty one returns an
        // invalid variant, so no tip appears.
        QString tip = DescribeCell(*record, index.column()).tooltip.left(kTooltipLimit);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::DecorationRole: {
        if (index.column() != 0) return {};
        const CellContent cell = DescribeCell(*record, 0);
        // Any other image value, such as -1, gives no icon.
        const bool known = cell.image == kStatusUnknown || cell.image == kStatusGood || cell.image == kStatusBad;
        return known ? QVariant(stateIcons_[cell.image][cell.role]) : QVariant();
    }
    case Qt::FontRole: {
        if (!DescribeCell(*record, index.column()).bold) return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    default: return {};
    }
}

QVariant CProxyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return ListColumnHeader(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

void CProxyTableModel::ResetItemCount() {
    beginResetModel();
    itemCount_ = static_cast<int>(view_.size());
    endResetModel();
}

// Clamps to the rows the model reports. Example: with 10 rows, (-3, 50) repaints rows 0 to 9; with
// none, last becomes -1 and nothing is emitted.
void CProxyTableModel::RedrawRows(int first, int last) {
    first = qMax(first, 0);
    last = qMin(last, itemCount_ - 1);
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, kListColumnCount - 1));
}

CQuickList::CQuickList(const std::vector<CProxyRecord*>& view, const std::vector<CProxyRecord*>& master,
                       QWidget* parent)
    : QTableView(parent), model_(new CProxyTableModel(view, this)), master_(master), guide_(EmptyListGuide()) {
    setModel(model_);
    setItemDelegate(new CStateIconDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setMouseTracking(true);

    QPalette p = palette();
    // Inactive highlight colours copy the active ones, so the selection looks the same when focus
    // leaves the list.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has the same fixed height: the font's height plus 6 pixels.
    rows->setDefaultSectionSize(fontMetrics().height() + 6);

    // The header drawing of current systems.
    if (OsVersionCode() >= 110) setHorizontalHeader(new CQuickHeader(this));
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    // Base widths to start with; FitColumns adjusts them at each resize.
    for (int c = 0; c < kListColumnCount; ++c) header->resizeSection(c, ListColumnWidth(c));
    UpdateEmptyCursor();
}

void CQuickList::ResetItemCount() {
    // Cleared because the rows it indexed may be gone after the reset.
    hotRow_ = -1;
    // Updates stay off during the reset, so the list repaints once, through the update below.
    setUpdatesEnabled(false);
    model_->ResetItemCount();
    setUpdatesEnabled(true);
    UpdateEmptyCursor();
    viewport()->update();
}

void CQuickList::RedrawRow(int row) { model_->RedrawRows(row, row); }

void CQuickList::RedrawVisibleRows() {
    // rowAt(0) is -1 when no row lies under the top, as in an empty list; a bottom of -1 means the
    // last row ends above the viewport's bottom edge, so the redraw runs to the last row.
    const int top = rowAt(0);
    if (top < 0) return;
    int bottom = rowAt(viewport()->height() - 1);
    if (bottom < 0) bottom = model_->rowCount() - 1;
    model_->RedrawRows(top, bottom);
}

// Selection ranges can overlap or come out of order, for example after ReverseSelection's toggle,
// hence the sort and unique; the result is ascending and free of duplicates.
std::vector<int> CQuickList::SelectedRows() const {
    std::vector<int> rows;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CQuickList::SelectAllRows() {
    setFocus();
    selectAll();
}

void CQuickList::ReverseSelection() {
    setFocus();
    const int n = model_->rowCount();
    if (n == 0) return;
    QItemSelection all(model_->index(0, 0), model_->index(n - 1, kListColumnCount - 1));
    // Toggling whole rows flips each one. Example: with 5 rows and rows 1 and 3 selected, rows 0,
    // 2 and 4 end up selected.
    selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

// A fixed rectangle in viewport coordinates where paintEvent draws the guide; clicks are not
// limited to it.
QRect CQuickList::GuideRect() { return QRect(250, 60, 427, 278); }

// An empty view over a non-empty master vector shows no guide.
bool CQuickList::ShowsGuide() const { return model_->rowCount() == 0 && master_.empty(); }

void CQuickList::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!ShowsGuide()) return;
    QPainter painter(viewport());
    painter.drawPixmap(GuideRect().topLeft(), guide_);
}

void CQuickList::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    // The base class handles the release first; any left-button release on the list while the
    // guide shows emits GuideClicked.
    if (ShowsGuide() && event->button() == Qt::LeftButton) emit GuideClicked();
}

void CQuickList::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // A keyboard request has no mouse position, so the menu opens 5 pixels in from the list's
        // top-left corner.
        emit ContextMenuWanted(mapToGlobal(QPoint(5, 5)));
    } else {
        emit ContextMenuWanted(event->globalPos());
    }
    // Accepted, so the event does not travel on to the parent.
    event->accept();
}

void CQuickList::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    FitColumns();
}

// Hands the pixels beyond the base widths to columns 1 onward in proportion to their base widths,
// and gives the last column the remainder so the total fits exactly. Example: the base widths sum
// to 1033 and those of columns 1 onward to 1002, so a 1133-pixel viewport leaves 100 spare; Proxy
// gets 100*130/1002 = 12. When the viewport is narrower, every column keeps its base width.
void CQuickList::FitColumns() {
    int usual = 0;
    for (int c = 0; c < kListColumnCount; ++c) usual += ListColumnWidth(c);
    // Column 0 holds only the state icon and keeps its width.
    const int spare = viewport()->width() - usual;
    const int growing = usual - ListColumnWidth(0);
    QHeaderView* header = horizontalHeader();
    int given = 0;
    for (int c = 1; c < kListColumnCount; ++c) {
        const int extra = spare <= 0 ? 0
                          : c == kListColumnCount - 1 ? spare - given
                                                      : spare * ListColumnWidth(c) / growing;
        given += extra;
        header->resizeSection(c, ListColumnWidth(c) + extra);
    }
}

void CQuickList::UpdateEmptyCursor() {
    if (ShowsGuide()) {
        // The hand cursor and the tooltip show that the empty list can be clicked.
        viewport()->setCursor(Qt::PointingHandCursor);
        viewport()->setToolTip(
            QStringLiteral("You have no proxy to use. Please click me to know how to use this software."));
    } else {
        viewport()->unsetCursor();
        viewport()->setToolTip(QString());
    }
}

void CQuickList::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    // Below the last row rowAt gives -1, which clears the hot row.
    SetHotRow(rowAt(event->position().toPoint().y()));
}

void CQuickList::leaveEvent(QEvent* event) {
    QTableView::leaveEvent(event);
    SetHotRow(-1);
}

void CQuickList::SetHotRow(int row) {
    // Only the old and the new hot row are repainted, and nothing at all when the row has not
    // changed.
    if (row == hotRow_) return;
    const int old = hotRow_;
    hotRow_ = row;
    if (old >= 0) model_->RedrawRows(old, old);
    if (row >= 0) model_->RedrawRows(row, row);
}
