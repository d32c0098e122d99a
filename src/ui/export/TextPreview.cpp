/*
 * Shows a large export text in two stages. CTextView paints a string it does not own, which is
 * CTextPreview's text_, using a table of line starts; it handles scrolling, select-all and copy
 * itself. A key that edits, or a double click, makes it emit EditWanted. CTextPreview answers by
 * creating a QPlainTextEdit loaded with the text minus its CRs, placing the caret at the last
 * click or selecting everything, and replaying the key there. SetText removes the editor again.
 * Bytes turns an edit back into CR LF text.
 */
#include "ui/export/TextPreview.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>

namespace {

QString Latin1(const char* data, size_t size) { return QString::fromLatin1(data, static_cast<qsizetype>(size)); }

// Keys that change a text rather than move in it or reach a shortcut.
bool EditsText(const QKeyEvent* key) {
    // Paste and Cut are tested before the modifier check below, because their usual keys carry
    // Ctrl.
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut)) return true;
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;
    default: break;
    }
    // Any other key with Ctrl, Alt or Meta held is left to shortcuts such as Copy. Shift alone
    // still counts, so a capital letter is an edit.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

// --- CTextView -------------------------------------------------------------------

CTextView::CTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void CTextView::SetText(const std::string* text) {
    text_ = text;
    lineStarts_.clear();
    widestLine_ = 0;
    allSelected_ = false;
    caretLine_ = caretColumn_ = 0;
    if (text_ && !text_->empty()) {
        const char* begin = text_->data();
        const char* end = begin + text_->size();
        // The reserve guesses about one line per 20 bytes; it only saves reallocations.
        lineStarts_.reserve(text_->size() / 20 + 1);
        const char* p = begin;
        for (;;) {
            // Every '\n' starts a new line at the next byte, so "ab\r\ncd" gives starts {0, 4}. A
            // text ending in '\n' gets a final empty line, and an empty or null text has no lines.
            lineStarts_.push_back(static_cast<size_t>(p - begin));
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            // The width counts the '\r', so "ab\r" measures 3; widestLine_ only sizes the scroll
            // range.
            const int width = static_cast<int>((nl ? nl : end) - p);
            widestLine_ = std::max(widestLine_, width);
            if (!nl) break;
            p = nl + 1;
        }
    }
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

QString CTextView::Line(int line) const {
    if (!text_ || line < 0 || line >= LineCount()) return {};
    const size_t start = lineStarts_[static_cast<size_t>(line)];
    size_t end = line + 1 < LineCount() ? lineStarts_[static_cast<size_t>(line) + 1] - 1 : text_->size();
    if (end > start && (*text_)[end - 1] == '\r') --end;
    return Latin1(text_->data() + start, end - start);
}

void CTextView::SetAllSelected(bool selected) {
    allSelected_ = selected;
    viewport()->update();
}

int CTextView::LineHeight() const { return fontMetrics().lineSpacing(); }

void CTextView::UpdateScrollBars() {
    // The vertical bar counts lines, not pixels, and its range stops where the last page is full:
    // 100 lines at 20 per page give 0 to 80.
    const int perPage = std::max(1, viewport()->height() / LineHeight());
    verticalScrollBar()->setPageStep(perPage);
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - perPage));
    // The horizontal range is in pixels, estimated as the widest line's character count times the
    // advance of 'W', plus padding.
    const int width = widestLine_ * fontMetrics().horizontalAdvance(QLatin1Char('W')) + 8;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 4);
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
}

void CTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CTextView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int height = LineHeight();
    const int first = verticalScrollBar()->value();
    // Two extra rows cover the partly visible rows at the top and bottom.
    const int rows = viewport()->height() / height + 2;
    const int x = 4 - horizontalScrollBar()->value();
    const QPalette& pal = palette();
    for (int i = 0; i < rows && first + i < LineCount(); ++i) {
        const QRect row(0, i * height, viewport()->width(), height);
        const QString text = Line(first + i);
        if (allSelected_) {
            // The highlight covers only each line's text, not the whole row.
            p.fillRect(QRect(x, row.top(), fontMetrics().horizontalAdvance(text) + 4, height), pal.highlight());
            p.setPen(pal.color(QPalette::HighlightedText));
        } else {
            p.setPen(pal.color(QPalette::Text));
        }
        p.drawText(QRect(x, row.top(), viewport()->width() - x + horizontalScrollBar()->value(), height),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

void CTextView::keyPressEvent(QKeyEvent* event) {
    if (EditsText(event)) {
        emit EditWanted(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SetAllSelected(true);
    } else if (event->matches(QKeySequence::Copy)) {
        // Copy works only under select-all, and it copies the whole text with its CRs.
        if (allSelected_ && text_) QApplication::clipboard()->setText(Latin1(text_->data(), text_->size()));
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void CTextView::mousePressEvent(QMouseEvent* event) {
    SetAllSelected(false);
    const QPoint pos = event->position().toPoint();
    // The row under the click, counted from the first visible line, is clamped into the text; with
    // no lines it is 0.
    caretLine_ = std::clamp(verticalScrollBar()->value() + pos.y() / LineHeight(), 0, std::max(0, LineCount() - 1));
    const QString line = Line(caretLine_);
    const int x = pos.x() - 4 + horizontalScrollBar()->value();
    caretColumn_ = 0;
    // Counts the characters whose prefix still fits left of the click. If "abc" has prefix widths
    // 7, 14 and 21 and the click is at x 15, the column is 2.
    while (caretColumn_ < line.size() && fontMetrics().horizontalAdvance(line.left(caretColumn_ + 1)) <= x)
        ++caretColumn_;
    QAbstractScrollArea::mousePressEvent(event);
}

// No key to replay; the editor opens at the caret that the press before the double click set.
void CTextView::mouseDoubleClickEvent(QMouseEvent*) { emit EditWanted(nullptr); }

// --- CTextPreview ---------------------------------------------------------------

CTextPreview::CTextPreview(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)), view_(new CTextView(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(view_);
    // Focus given to the preview goes to whichever child is in front, starting with the view.
    setFocusProxy(view_);
    connect(view_, &CTextView::EditWanted, this, &CTextPreview::StartEditing);
}

void CTextPreview::SetText(std::string text) {
    // The view keeps a pointer to text_, which stays valid because the member itself is
    // reassigned, not replaced.
    text_ = std::move(text);
    if (editor_) {
        stack_->removeWidget(editor_);
        // The editor is deleted later through the event loop rather than at once.
        editor_->deleteLater();
        editor_ = nullptr;
        setFocusProxy(view_);
    }
    stack_->setCurrentWidget(view_);
    view_->SetText(&text_);
}

// An editor that was swapped in but never changed does not count, so Bytes then returns the built
// text unchanged.
bool CTextPreview::Edited() const { return editor_ && editor_->document()->isModified(); }

std::string CTextPreview::Bytes() const {
    if (!Edited()) return text_;
    // The editor holds lines, not line ends: each one goes back as CR LF.
    const QByteArray lines = editor_->toPlainText().toLatin1();
    std::string bytes;
    // Each '\n' gains a '\r', so the output is as long as the text plus its newline count;
    // "ab\ncd" becomes "ab\r\ncd".
    bytes.reserve(static_cast<size_t>(lines.size()) + static_cast<size_t>(lines.count('\n')));
    for (char c : lines) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

void CTextPreview::SelectAll() {
    if (editor_) {
        editor_->selectAll();
    } else {
        view_->SetAllSelected(true);
    }
}

QString CTextPreview::SelectedText() const {
    // QTextCursor::selectedText marks line breaks with U+2029, which is turned into '\n' here.
    if (editor_) return editor_->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (!view_->AllSelected()) return {};
    QString all = Latin1(text_.data(), text_.size());
    return all.remove(QLatin1Char('\r'));
}

QPlainTextEdit* CTextPreview::Edit() {
    if (!editor_) StartEditing(nullptr);
    return editor_;
}

void CTextPreview::StartEditing(QKeyEvent* key) {
    if (!editor_) {
        editor_ = new QPlainTextEdit(this);
        editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Undo is off while loading so that the load itself is not an undo step. Clearing the
        // modified flag afterwards keeps Edited false until the user types.
        editor_->setUndoRedoEnabled(false);
        QString plain = Latin1(text_.data(), text_.size());
        plain.remove(QLatin1Char('\r'));
        editor_->setPlainText(plain);
        editor_->setUndoRedoEnabled(true);
        editor_->document()->setModified(false);
        if (view_->AllSelected()) {
            editor_->selectAll();
        } else {
            // The caret goes to the clicked line and then right by the clicked column.
            QTextCursor cursor(editor_->document()->findBlockByNumber(view_->CaretLine()));
            cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, view_->CaretColumn());
            editor_->setTextCursor(cursor);
        }
        stack_->addWidget(editor_);
        stack_->setCurrentWidget(editor_);
        setFocusProxy(editor_);
        editor_->setFocus();
    }
    // The key that caused the swap is copied and sent to the editor, so it is not lost. When the
    // editor already exists, only this replay happens.
    if (key) {
        QKeyEvent replay(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                         static_cast<ushort>(key->count()));
        QApplication::sendEvent(editor_, &replay);
    }
}
