#pragma once

#include <QPlainTextEdit>
#include <QString>

// The narrating log pane: white text on grey, read-only, kept short.  Its text
// is held with the CR LF line ends the rest of the program writes, so that the
// size limit counts what was written.
class CLogPane : public QPlainTextEdit {
    Q_OBJECT
public:
    // Once the pane holds this many characters the next append starts afresh.
    static constexpr int kResetLength = 30721;

    explicit CLogPane(QWidget* parent = nullptr);

    // Appends text (replace: the text becomes the whole content), restarting
    // with "Reset log text.\r\n" when the pane is full.
    void Append(const QString& text, bool replace = false);
    void Clear();
    // One line at the end that each call rewrites (a download's progress);
    // the next Append keeps it as it stands and writes below it.
    void SetProgressLine(const QString& line);
    // The content as written, CR LF line ends included.
    const QString& Text() const { return text_; }

private:
    QString text_;
    int progressFrom_ = -1;          // where the progress line starts in text_, -1: none
    int progressFromDocument_ = -1;  // the same in the shown document
};
