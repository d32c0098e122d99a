#include "ui/frame/UiFonts.h"

#include <QFontMetricsF>
#include <QStringList>
#include <cmath>

namespace {
// The heights are those of the whole character cell (ascent plus descent),
// the way the window system of the original measures a font; the em size is
// chosen so that the cell of whichever face is found has that height.
QFont Make(const QString& face, int cellHeight, int weight) {
    QFont font;
    font.setFamilies({face, QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Noto Sans"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setPixelSize(cellHeight);
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.ascent() + metrics.descent();
    if (cell > cellHeight) font.setPixelSize(qMax(1, int(std::lround(cellHeight * cellHeight / cell))));
    return font;
}

QFont MakeKind(UiFontKind kind) {
    switch (kind) {
    case UiFontKind::Log: return Make(QStringLiteral("Tahoma"), 14, 500);
    case UiFontKind::PanelLabel: return Make(QStringLiteral("Verdana"), 14, 600);
    case UiFontKind::PanelProxy: return Make(QStringLiteral("Tahoma"), 14, 600);
    case UiFontKind::PanelValue:
    case UiFontKind::FilterBar: return Make(QStringLiteral("Verdana"), 13, 400);
    case UiFontKind::FinishTitle: return Make(QStringLiteral("Verdana"), 15, 700);
    }
    return QFont();
}
}  // namespace

QFont UiFont(UiFontKind kind) {
    // Painting asks for these on every repaint; the metrics are taken once.
    static const QFont fonts[] = {MakeKind(UiFontKind::Log), MakeKind(UiFontKind::PanelLabel),
                                  MakeKind(UiFontKind::PanelProxy), MakeKind(UiFontKind::PanelValue),
                                  MakeKind(UiFontKind::FilterBar), MakeKind(UiFontKind::FinishTitle)};
    return fonts[static_cast<int>(kind)];
}
