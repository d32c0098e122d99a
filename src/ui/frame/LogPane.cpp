/*
 * Keeps two copies of the log: text_, with CR LF line ends, which sets the size limit, and the
 * shown document, with CR removed. Append writes whole text, while SetProgressLine rewrites one
 * trailing line in place using positions recorded in both copies.
 */
#include "ui/frame/LogPane.h"

#include <QScrollBar>
#include <QTextCursor>

#include "ui/frame/UiFonts.h"

CLogPane::CLogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(100, 100, 100));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Window, QColor(100, 100, 100));
    setPalette(p);
    setFont(UiFont(UiFontKind::Log));
}

void CLogPane::Append(const QString& text, bool replace) {
    // Forgetting the progress start freezes the current progress line, so the next SetProgressLine
    // begins a new one after this text.
    progressFrom_ = -1;
    // The size is checked before adding, and a full pane ignores replace. If text_ holds 30800
    // characters, Append("x\r\n") leaves just the reset line followed by "x\r\n".
    if (text_.size() >= kResetLength) {
        text_ = QStringLiteral("Reset log text.\r\n") + text;
        setPlainText(QString(text_).remove(QLatin1Char('\r')));
    } else if (replace) {
        text_ = text;
        setPlainText(QString(text_).remove(QLatin1Char('\r')));
    } else {
        text_ += text;
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString(text).remove(QLatin1Char('\r')));
    }
    // The newest lines stay in view whatever the pane's height.
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CLogPane::Clear() { Append(QString(), true); }

void CLogPane::SetProgressLine(const QString& line) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (progressFrom_ < 0) {
        progressFrom_ = static_cast<int>(text_.size());
        progressFromDocument_ = cursor.position();
    } else {
        text_.truncate(progressFrom_);
        // The cursor sits at the end, and moving it back to the recorded start with the anchor
        // kept selects the old line, which insertText then replaces; text_ is cut separately
        // because its offsets count CRs.
        cursor.setPosition(progressFromDocument_, QTextCursor::KeepAnchor);
    }
    text_ += line;
    cursor.insertText(line);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}
