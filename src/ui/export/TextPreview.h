#pragma once

#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QWidget>

class QPlainTextEdit;
class QStackedLayout;

// Shows a long single-byte text with CR LF line ends by painting only the
// lines in view, so a text of a million lines opens at once.  It holds the
// text and a table of line starts, nothing per line beyond that.
class CTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CTextView(QWidget* parent = nullptr);

    void SetText(const std::string* text);
    int LineCount() const { return static_cast<int>(lineStarts_.size()); }
    // One line without its line end.
    QString Line(int line) const;
    void SetAllSelected(bool selected);
    bool AllSelected() const { return allSelected_; }
    // Line and column of the last click, where editing starts.
    int CaretLine() const { return caretLine_; }
    int CaretColumn() const { return caretColumn_; }

signals:
    // A key that changes the text, or a double click: the owner swaps in an
    // editor.  The key event is to be replayed there.
    void EditWanted(QKeyEvent* key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void UpdateScrollBars();
    int LineHeight() const;

    const std::string* text_ = nullptr;
    std::vector<size_t> lineStarts_;
    int widestLine_ = 0;  // in characters
    bool allSelected_ = false;
    int caretLine_ = 0;
    int caretColumn_ = 0;
};

// The export dialog's preview: the text shown by a CTextView until the user
// starts to change it, then in a plain-text editor that holds the same text.
class CTextPreview : public QWidget {
    Q_OBJECT
public:
    explicit CTextPreview(QWidget* parent = nullptr);

    // Shows text (kept by the preview) and drops any edit.
    void SetText(std::string text);
    const std::string& Text() const { return text_; }
    // Whether the user changed the text.
    bool Edited() const;
    // What the box holds now, with CR LF line ends.
    std::string Bytes() const;
    void SelectAll();
    // The selected text, lines joined by "\n".
    QString SelectedText() const;
    // The editor, swapped in now if it is not yet.
    QPlainTextEdit* Edit();
    CTextView* View() const { return view_; }

private:
    void StartEditing(QKeyEvent* key);

    std::string text_;
    QStackedLayout* stack_;
    CTextView* view_;
    QPlainTextEdit* editor_ = nullptr;
};
