#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;
class QPalette;

// Figures the status panel shows, read from the main window at paint time.
struct StatusFigures {
    int total = 0;
    int working = 0;
    int anonymous = 0;
    int switchCount = 0;
    int progress = 0;
    int busyState = 0;
    QString lastTested;   // empty before the first finished test
    QString activeProxy;  // address text, empty when there is none
};

// The two halves of the status line for these figures.
struct StatusLine {
    QString left;
    QString right;
    int leftX = 12;  // where the left text starts
};
StatusLine ComposeStatusLine(const StatusFigures& figures);

// Where the four counts are drawn, and with which font: each cell is the
// inside of its column, and the font is the panel's value font, made smaller
// where needed so that seven digits fit every cell.
struct StatusValueCells {
    QRect total, working, anonymous, switchCount;
    QFont font;
};
StatusValueCells LayoutStatusValues(int clientHeight, QFont valueFont);

// The panel rectangle in a client area of height h: 330 x 92 at the bottom left.
QRect StatusPanelRect(int clientHeight);
// The areas repainted each second of a test: the Working and Anonymous values
// and the percentage.
QRect StatusProgressArea(int clientHeight);

// Paints the window background (face colour and the three etched line
// pairs) over the whole client area, then the panel.
void PaintClientBackground(QPainter& painter, const QPalette& palette, int width, int height);
void PaintStatusPanel(QPainter& painter, int clientHeight, const StatusFigures& figures);
