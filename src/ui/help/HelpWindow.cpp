/*
 * A dialog that shows a Markdown help file in a QTextBrowser below a selectable label. Load fills
 * the document, and ShowSection and SectionAtTop move through it by heading blocks, whose text
 * must match exactly.
 */
#include "ui/help/HelpWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

CHelpWindow::CHelpWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Vantor Help"));
    hotKeyLine_ = new QLabel(this);
    hotKeyLine_->setContentsMargins(8, 6, 8, 6);
    hotKeyLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    browser_ = new QTextBrowser(this);
    // Links of the guide lead to the web; they open in the browser only
    // when the user clicks them.
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(hotKeyLine_);
    layout->addWidget(browser_);
    resize(760, 600);
}

bool CHelpWindow::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The file is decoded as UTF-8 and replaces any document shown before.
    browser_->setMarkdown(QString::fromUtf8(file.readAll()));
    return true;
}

void CHelpWindow::SetHotKeyLine(const QString& line) { hotKeyLine_->setText(line); }

QString CHelpWindow::HotKeyLine() const { return hotKeyLine_->text(); }

void CHelpWindow::ShowSection(const QString& section) {
    int top = 0;
    for (QTextBlock block = browser_->document()->begin(); block.isValid(); block = block.next()) {
        // The first heading whose text equals section wins; an empty section matches no heading.
        if (block.blockFormat().headingLevel() > 0 && block.text() == section) {
            // The scroll value becomes the heading's y in the document layout; if nothing matches,
            // top stays 0 and the view returns to the start.
            top = static_cast<int>(browser_->document()->documentLayout()->blockBoundingRect(block).top());
            QTextCursor cursor(block);
            browser_->setTextCursor(cursor);
            break;
        }
    }
    browser_->verticalScrollBar()->setValue(top);
}

QString CHelpWindow::SectionAtTop() const {
    // The block under viewport point (4, 4) stands for the top line, and the loop walks backward
    // from it to the nearest heading.
    QTextBlock block = browser_->cursorForPosition(QPoint(4, 4)).block();
    for (; block.isValid(); block = block.previous()) {
        if (block.blockFormat().headingLevel() > 0) return block.text();
    }
    return {};
}

QString CHelpWindow::Text() const { return browser_->toPlainText(); }
