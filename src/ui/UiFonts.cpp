/*
 * UiFont maps each font kind to a face, pixel size and weight; Make turns these into a QFont whose
 * family list falls back through common sans faces.
 */
#include "ui/UiFonts.h"

#include <QStringList>

namespace {
QFont Make(const QString& face, int pixels, int weight) {
    QFont font;
    font.setFamilies({face, QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Noto Sans"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}
}  // namespace

QFont UiFont(UiFontKind kind) {
    switch (kind) {
    case UiFontKind::Log: return Make(QStringLiteral("Tahoma"), 14, 500);
    case UiFontKind::PanelLabel: return Make(QStringLiteral("Verdana"), 14, 600);
    case UiFontKind::PanelProxy: return Make(QStringLiteral("Tahoma"), 14, 600);
    case UiFontKind::PanelValue: return Make(QStringLiteral("Verdana"), 13, 400);
    }
    // Reached only for a value outside the listed kinds, and gives the default font.
    return QFont();
}
