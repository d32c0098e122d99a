#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QTextBrowser;

// Name of the help file shipped beside the program: the user's guide
// (doc/guide.md); the developers' README stays with the sources.
inline constexpr char kLocalHelpFile[] = "guide.md";
// The help section on where proxy lists come from, opened by the link of
// an empty list.
inline constexpr char kListSourcesSection[] = "Where lists come from";

// The local help: the user's guide shipped beside the program, shown in a window
// of the program's own, so that help needs no web site and no browser.
class CHelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    // Reads the help file; false (and nothing shown) when it cannot be read.
    bool Load(const QString& path);
    // Scrolls so that the heading named section stands at the top; the start
    // of the text when section is empty or no heading has that name.
    void ShowSection(const QString& section);
    // The heading of the section that the top line of the window belongs to;
    // empty above the first heading.
    QString SectionAtTop() const;
    // The text shown, without its markup.
    QString Text() const;
    // The line above the text that names the switching hot key of this
    // session, which may be another key than the help's Shift+F9.
    void SetHotKeyLine(const QString& line);
    QString HotKeyLine() const;

private:
    QLabel* hotKeyLine_ = nullptr;
    QTextBrowser* browser_ = nullptr;
};
