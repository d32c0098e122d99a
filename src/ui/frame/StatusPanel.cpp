/*
 * Lays out and paints the status panel at the bottom left of the client area, with every position
 * measured from the client height h and the panel top at h - 96. PaintStatusPanel fills and frames
 * the panel, then draws the labels, the four counts and the status line. The counts go in the
 * cells that LayoutStatusValues computes, and the status line comes from ComposeStatusLine.
 * StatusProgressArea reuses the same cell layout, so the area it returns for repainting matches
 * what is drawn. The Frame, Fill and Text helpers take right and bottom edges, not widths and
 * heights.
 */
#include "ui/frame/StatusPanel.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include "ui/frame/UiFonts.h"

namespace {
const QColor kPanelFill(238, 238, 238);
const QColor kHeaderFill(255, 255, 231);
const QColor kFooterFill(237, 255, 218);
const QColor kFrame(187, 187, 187);

// A frame is the one-pixel border of the rectangle (left, top, right, bottom),
// right and bottom exclusive.
void Frame(QPainter& p, int l, int t, int r, int b) {
    // The top and bottom rows span the full width and the two sides span the full height, so each
    // corner is painted twice in the same colour.
    p.fillRect(l, t, r - l, 1, kFrame);
    p.fillRect(l, b - 1, r - l, 1, kFrame);
    p.fillRect(l, t, 1, b - t, kFrame);
    p.fillRect(r - 1, t, 1, b - t, kFrame);
}

void Fill(QPainter& p, int l, int t, int r, int b, const QColor& c) { p.fillRect(l, t, r - l, b - t, c); }

void Text(QPainter& p, int l, int t, int r, int b, int flags, const QString& s) {
    // Every call adds TextSingleLine, so a long address or message never wraps into the row below.
    p.drawText(QRect(l, t, r - l, b - t), flags | Qt::TextSingleLine, s);
}
}  // namespace

StatusLine ComposeStatusLine(const StatusFigures& f) {
    StatusLine line;
    // When busyState is 1, the percentage goes on the right and the left text starts at x 33
    // instead of the default 12. When it is 3, only the left text is set, and PaintStatusPanel
    // skips the empty right half. Any other value, 0 and 2 included, shows the last test time.
    if (f.busyState == 1) {
        line.left = QStringLiteral("Testing the proxy list...");
        line.right = QStringLiteral("%1%").arg(f.progress);
        line.leftX = 33;
    } else if (f.busyState == 3) {
        line.left = QStringLiteral("Auto updating the proxy list and auto switching...");
    } else {
        line.left = QStringLiteral("The proxies were last tested at:");
        line.right = f.lastTested.isEmpty() ? QStringLiteral("(not tested yet)") : f.lastTested;
    }
    return line;
}

StatusValueCells LayoutStatusValues(int h, QFont font) {
    // This is the same panel top that StatusPanelRect and PaintStatusPanel use; the cells lie 6 to
    // 40 pixels below it, inside the column frames.
    const int t = h - 96;
    StatusValueCells cells;
    // A QRect built from two points includes the bottom-right point, so the cells are 59, 87, 99
    // and 63 pixels wide, and the narrowest is total at 59.
    cells.total = QRect(QPoint(8, t + 6), QPoint(66, t + 40));
    cells.working = QRect(QPoint(71, t + 6), QPoint(157, t + 40));
    cells.anonymous = QRect(QPoint(163, t + 6), QPoint(261, t + 40));
    cells.switchCount = QRect(QPoint(267, t + 6), QPoint(329, t + 40));
    // A list of a million proxies has seven-digit counts; a cell that cut
    // them would show the wrong number.
    const int narrowest = std::min({cells.total.width(), cells.working.width(), cells.anonymous.width(),
                                    cells.switchCount.width()});
    auto sevenDigits = [](const QFont& f) { return QFontMetrics(f).horizontalAdvance(QStringLiteral("8888888")); };
    // The font shrinks one pixel at a time while seven digits are wider than the narrowest cell. A
    // font set in points reports a pixelSize of -1, so it shrinks by half a point instead. At 1
    // pixel or 1 point the loop stops, even if the digits still do not fit.
    while (sevenDigits(font) > narrowest) {
        if (font.pixelSize() > 1) {
            font.setPixelSize(font.pixelSize() - 1);
        } else if (font.pointSizeF() > 1) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
        } else {
            break;
        }
    }
    // The font was taken by value, so only this returned copy is shrunk; callers must paint with
    // cells.font.
    cells.font = font;
    return cells;
}

// Inclusive corners make this 330 by 92, which covers exactly the painted panel, whose exclusive
// right and bottom are 334 and h - 4.
QRect StatusPanelRect(int h) { return QRect(QPoint(4, h - 96), QPoint(333, h - 5)); }

QRect StatusProgressArea(int h) {
    const int t = h - 96;
    // This asks for the same value font as PaintStatusPanel, so the cells match what is painted.
    const StatusValueCells cells = LayoutStatusValues(h, UiFont(UiFontKind::PanelValue));
    QRect percent(QPoint(278, t + 50), QPoint(333, t + 84));
    // united() returns the bounding rectangle, x 71 to 333 and t + 6 to t + 84, so the repainted
    // area also takes in the Switch cell and the right part of the status line.
    return cells.working.united(cells.anonymous).united(percent);
}

void PaintClientBackground(QPainter& p, const QPalette& palette, int w, int h) {
    p.fillRect(0, 0, w, h, palette.color(QPalette::Window));
    const QColor shadow = palette.color(QPalette::Mid);
    const QColor light = palette.color(QPalette::Light);
    // Two lines sit at fixed heights from the top, and the third sits five pixels above the panel
    // top; each is a dark row over a light row.
    for (int y : {41, 71, h - 101}) {
        p.fillRect(0, y, w, 1, shadow);
        p.fillRect(0, y + 1, w, 1, light);
    }
}

void PaintStatusPanel(QPainter& p, int h, const StatusFigures& f) {
    const int t = h - 96;
    const int right = 334;
    const int bottom = h - 4;

    // The fills come first, then the frames and the text, and the outer frame at the end, so
    // nothing drawn inside covers the border.
    Fill(p, 4, t, right, bottom, kPanelFill);
    Fill(p, 4, t, right, t + 24, kHeaderFill);
    Frame(p, 4, t, right, t + 24);
    // Neighbouring columns overlap by one pixel (69 and 68, 161 and 160, 265 and 264), so each
    // pair shares a single border line.
    Frame(p, 4, t, 69, t + 45);
    Frame(p, 68, t, 161, t + 45);
    Frame(p, 160, t, 265, t + 45);
    Frame(p, 264, t, right, t + 45);
    Fill(p, 4, h - 28, right, bottom, kFooterFill);
    Frame(p, 4, h - 28, right, bottom);

    p.setPen(QColor(0, 0, 0));
    p.setFont(UiFont(UiFontKind::PanelLabel));
    const int topLeft = Qt::AlignLeft | Qt::AlignTop;
    Text(p, 12, t + 6, right, bottom, topLeft, QStringLiteral("Total"));
    Text(p, 86, t + 6, right, bottom, topLeft, QStringLiteral("Working"));
    Text(p, 171, t + 6, right, bottom, topLeft, QStringLiteral("Anonymous"));
    Text(p, 280, t + 6, right, bottom, topLeft, QStringLiteral("Switch"));

    p.setFont(UiFont(UiFontKind::PanelProxy));
    const int vcenter = Qt::AlignVCenter;
    // The label and the address share one rectangle, starting at t + 73 (h - 23) inside the footer
    // band, with one aligned left and the other right.
    Text(p, 12, t + 73, 328, bottom, Qt::AlignLeft | vcenter, QStringLiteral("Current Active Proxy:"));
    Text(p, 12, t + 73, 328, bottom, Qt::AlignRight | vcenter,
         f.activeProxy.isEmpty() ? QStringLiteral("None") : f.activeProxy);

    const StatusValueCells cells = LayoutStatusValues(h, UiFont(UiFontKind::PanelValue));
    p.setFont(cells.font);
    const int b = Qt::AlignBottom | Qt::TextSingleLine;
    // All values are bottom-aligned, total sits left, switchCount right and the middle two are
    // centred.
    p.drawText(cells.total, Qt::AlignLeft | b, QString::number(f.total));
    p.drawText(cells.working, Qt::AlignHCenter | b, QString::number(f.working));
    p.drawText(cells.anonymous, Qt::AlignHCenter | b, QString::number(f.anonymous));
    p.drawText(cells.switchCount, Qt::AlignRight | b, QString::number(f.switchCount));

    const StatusLine line = ComposeStatusLine(f);
    Text(p, line.leftX, t + 50, right, t + 68, Qt::AlignLeft | vcenter, line.left);
    // The right half ends at 328 rather than at the frame's 334, which leaves a margin inside the
    // border.
    if (!line.right.isEmpty()) Text(p, line.leftX, t + 50, 328, t + 68, Qt::AlignRight | vcenter, line.right);

    Frame(p, 4, t, right, bottom);
}
