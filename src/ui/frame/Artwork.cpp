/*
 * Draws every built-in picture with QPainter on transparent pixmaps rather than loading image
 * files. Small helpers give a transparent canvas, antialiasing, a top-to-bottom gradient and
 * straight-line outlines. One Draw function per shape paints in a 32-unit square, and Paint32
 * picks among them by ToolIcon. Toolbar icons pair that picture with a brightened hot copy. State
 * icons put a verdict mark beside an optional plug for the switching role, and the traffic symbol
 * is designed in 16 units and scaled to whatever size is asked.
 */
#include "ui/frame/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <initializer_list>

namespace {

// Starts fully transparent, so any pixel no shape covers stays see-through in the icon.
QPixmap Canvas(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

void Antialias(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// The gradient varies along y only, from colour a at top to colour b at bottom, so it matches a
// shape's vertical extent when given that shape's top and bottom.
QLinearGradient Vertical(qreal top, qreal bottom, QColor a, QColor b) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// A closed outline through straight lines between the points.
QPainterPath Outline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    // Needs at least one point: the first is dereferenced without a check.
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it) path.lineTo(*it);
    // Closing adds the edge from the last point back to the first, so callers list each corner
    // once.
    path.closeSubpath();
    return path;
}

void DrawFolder(QPainter& p) {
    // The step from (12,8) to (15,11) forms the folder tab; the front panel is drawn second with
    // the same pen so it overlaps the back, its top edge shifted right to look tilted open.
    const QPainterPath back = Outline({{3, 8}, {12, 8}, {15, 11}, {28, 11}, {28, 26}, {3, 26}});
    p.setPen(QPen(QColor(160, 110, 20), 1.2));
    p.setBrush(Vertical(8, 26, QColor(250, 210, 110), QColor(226, 165, 50)));
    p.drawPath(back);
    const QPainterPath front = Outline({{6, 15}, {30, 15}, {27, 26}, {3, 26}});
    p.setBrush(Vertical(15, 26, QColor(255, 228, 140), QColor(240, 186, 70)));
    p.drawPath(front);
}

// The tip is the lowest point. The head reaches size to either side, and the shaft is 0.8 size
// wide and rises to 2 size above the tip; for tip (24,30) and size 6 the head corners are (18,24)
// and (30,24), and the shaft spans x 21.6 to 26.4 up to y 18.
void DrawArrowDown(QPainter& p, QPointF tip, qreal size, QColor fill) {
    QPainterPath a;
    a.moveTo(tip);
    a.lineTo(tip.x() - size, tip.y() - size);
    a.lineTo(tip.x() - size / 2.5, tip.y() - size);
    a.lineTo(tip.x() - size / 2.5, tip.y() - 2 * size);
    a.lineTo(tip.x() + size / 2.5, tip.y() - 2 * size);
    a.lineTo(tip.x() + size / 2.5, tip.y() - size);
    a.lineTo(tip.x() + size, tip.y() - size);
    a.closeSubpath();
    p.setPen(QPen(fill.darker(150), 1.2));
    p.setBrush(fill);
    p.drawPath(a);
}

void DrawGlobe(QPainter& p, QRectF r) {
    p.setPen(QPen(QColor(30, 90, 160), 1.4));
    p.setBrush(Vertical(r.top(), r.bottom(), QColor(120, 190, 250), QColor(40, 120, 210)));
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(230, 245, 255, 200), 1.1));
    // The meridian ellipse is inset 30% of the width on each side; for a 22-wide globe that leaves
    // an ellipse 8.8 wide.
    p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
}

void DrawDisk(QPainter& p) {
    QRectF body(4, 4, 24, 24);
    p.setPen(QPen(QColor(30, 60, 120), 1.2));
    p.setBrush(Vertical(4, 28, QColor(90, 130, 210), QColor(40, 80, 160)));
    p.drawRoundedRect(body, 2.5, 2.5);
    p.setBrush(QColor(245, 245, 245));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(8, 5, 16, 9));
    p.setBrush(QColor(60, 60, 70));
    p.drawRect(QRectF(18, 6, 4, 7));
    p.setBrush(QColor(220, 225, 235));
    p.drawRoundedRect(QRectF(8, 18, 16, 9), 1, 1);
}

// A tick through three points: the left edge at 55% of the height, the bottom at 38% of the width,
// then the top-right corner.
void DrawCheck(QPainter& p, QRectF r, QColor color, qreal width) {
    QPainterPath c;
    c.moveTo(r.left(), r.top() + r.height() * 0.55);
    c.lineTo(r.left() + r.width() * 0.38, r.bottom());
    c.lineTo(r.right(), r.top());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(c);
}

void DrawCross(QPainter& p, QRectF r, QColor color, qreal width) {
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void DrawTestSelected(QPainter& p) {
    // A list sheet with a check mark: test the marked proxies.
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Vertical(3, 29, Qt::white, QColor(232, 236, 242)));
    p.drawRoundedRect(QRectF(5, 3, 20, 26), 2, 2);
    p.setPen(QPen(QColor(170, 180, 195), 1.5));
    // Draws sheet lines at y 9, 14 and 19; the next step, 24, is past 23.
    for (int y = 9; y <= 23; y += 5) p.drawLine(QPointF(9, y), QPointF(21, y));
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A wide white stroke goes under the green one, so the check stands out where it crosses the
    // sheet's lines and edge.
    DrawCheck(p, QRectF(13, 14, 15, 13), Qt::white, 6);
    DrawCheck(p, QRectF(13, 14, 15, 13), QColor(20, 150, 40), 3.2);
}

void DrawStop(QPainter& p) {
    QPainterPath oct;
    for (int i = 0; i < 8; ++i) {
        // Vertices at 22.5 + 45 i degrees, radius 13 about (16,16), put flat edges at top, bottom,
        // left and right as on a stop sign.
        qreal a = qDegreesToRadians(22.5 + 45.0 * i);
        QPointF pt(16 + 13 * qCos(a), 16 + 13 * qSin(a));
        if (i == 0) oct.moveTo(pt); else oct.lineTo(pt);
    }
    oct.closeSubpath();
    p.setPen(QPen(QColor(140, 20, 20), 1.2));
    p.setBrush(Vertical(3, 29, QColor(240, 90, 80), QColor(190, 30, 30)));
    p.drawPath(oct);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10.5, 10.5, 11, 11), 1.5, 1.5);
}

void DrawPlus(QPainter& p) {
    p.setPen(QPen(QColor(20, 110, 30), 1.2));
    p.setBrush(Vertical(3, 29, QColor(110, 210, 100), QColor(30, 150, 40)));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 9), QPointF(16, 23));
    p.drawLine(QPointF(9, 16), QPointF(23, 16));
}

void DrawDelete(QPainter& p) {
    p.setPen(QPen(QColor(150, 20, 20), 1.2));
    p.setBrush(Vertical(3, 29, QColor(245, 110, 100), QColor(200, 35, 35)));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 16), QPointF(23, 16));
}

void DrawPlug(QPainter& p, QRectF r, QColor band) {
    // Two plug halves joined in the middle; the band marks the state.
    const qreal s = r.width() / 16.0;
    // R maps a rectangle given in a 16-unit grid onto r; with r 32 wide s is 2, and with r 12 wide
    // s is 0.75, so the same plug fits both the toolbar and the state icons.
    auto R = [&](qreal x, qreal y, qreal w, qreal h) { return QRectF(r.left() + x * s, r.top() + y * s, w * s, h * s); };
    // The floor of 0.8 keeps the outline visible when the plug is scaled down.
    p.setPen(QPen(QColor(70, 70, 70), qMax(0.8, s * 0.7)));
    p.setBrush(Vertical(r.top(), r.bottom(), QColor(235, 235, 235), QColor(170, 170, 170)));
    p.drawRoundedRect(R(1, 4.5, 6, 7), 1.2 * s, 1.2 * s);
    p.drawRoundedRect(R(9, 4.5, 6, 7), 1.2 * s, 1.2 * s);
    p.setBrush(band);
    p.drawRect(R(6.5, 5.5, 3, 5));
    p.setPen(QPen(QColor(70, 70, 70), qMax(1.0, s)));
    p.drawLine(QPointF(r.left() + 0 * s, r.top() + 8 * s), QPointF(r.left() + 1 * s, r.top() + 8 * s));
    p.drawLine(QPointF(r.left() + 15 * s, r.top() + 8 * s), QPointF(r.left() + 16 * s, r.top() + 8 * s));
}

void DrawGear(QPainter& p) {
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen 22.5-degree arcs alternate between radius 13 and 10; each starts with lineTo its own
    // first point, which adds the radial step between a tooth and a gap, giving 8 teeth.
    for (int i = 0; i < teeth * 2; ++i) {
        qreal a0 = qDegreesToRadians(360.0 / (teeth * 2) * i);
        qreal a1 = qDegreesToRadians(360.0 / (teeth * 2) * (i + 1));
        qreal rad = (i % 2 == 0) ? 13.0 : 10.0;
        QPointF p0(16 + rad * qCos(a0), 16 + rad * qSin(a0));
        QPointF p1(16 + rad * qCos(a1), 16 + rad * qSin(a1));
        if (i == 0) gear.moveTo(p0); else gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(16, 16), 4.5, 4.5);
    p.setPen(QPen(QColor(70, 80, 95), 1.2));
    p.setBrush(Vertical(3, 29, QColor(190, 200, 215), QColor(110, 125, 145)));
    // Subtracting the hole leaves a transparent centre instead of a painted disc.
    p.drawPath(gear.subtracted(hole));
}

void DrawAbout(QPainter& p) {
    p.setPen(QPen(QColor(20, 70, 150), 1.2));
    p.setBrush(Vertical(3, 29, QColor(110, 170, 245), QColor(30, 100, 200)));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 7.5, 4, 4));
    p.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1.5, 1.5);
}

void DrawExit(QPainter& p) {
    p.setPen(QPen(QColor(110, 70, 30), 1.2));
    p.setBrush(Vertical(3, 29, QColor(200, 150, 95), QColor(150, 100, 50)));
    p.drawRect(QRectF(5, 4, 14, 24));
    p.setBrush(QColor(255, 235, 150));
    p.drawEllipse(QRectF(14, 15, 2.5, 2.5));
    const QPainterPath arrow = Outline({{30, 16}, {24, 10}, {24, 13.5}, {17, 13.5}, {17, 18.5}, {24, 18.5}, {24, 22}});
    p.setPen(QPen(QColor(20, 110, 30), 1.1));
    p.setBrush(QColor(60, 180, 70));
    p.drawPath(arrow);
}

QPixmap Paint32(ToolIcon which) {
    QPixmap pm = Canvas(32, 32);
    QPainter p(&pm);
    Antialias(p);
    // There is no default branch: a value outside these cases yields the blank transparent canvas.
    switch (which) {
    case ToolIcon::LoadList: DrawFolder(p); break;
    case ToolIcon::DownloadList:
        DrawGlobe(p, QRectF(3, 3, 22, 22));
        DrawArrowDown(p, QPointF(24, 30), 6, QColor(60, 180, 70));
        break;
    case ToolIcon::ExportAll: DrawDisk(p); break;
    case ToolIcon::TestSelected: DrawTestSelected(p); break;
    case ToolIcon::Stop: DrawStop(p); break;
    case ToolIcon::Add: DrawPlus(p); break;
    case ToolIcon::Delete: DrawDelete(p); break;
    case ToolIcon::SetActive: DrawPlug(p, QRectF(0, 0, 32, 32), QColor(40, 170, 60)); break;
    case ToolIcon::Settings: DrawGear(p); break;
    case ToolIcon::About: DrawAbout(p); break;
    case ToolIcon::Exit: DrawExit(p); break;
    }
    return pm;
}

// Converting to ARGB32 gives one QRgb per pixel, so scanlines can be edited in place.
QPixmap Brighter(const QPixmap& pm) {
    QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            QColor c = QColor::fromRgba(line[x]);
            // Fully transparent pixels are skipped and stay transparent.
            if (c.alpha() == 0) continue;
            // Raises HSV value by 30 and caps it at 255, keeping hue, saturation and alpha; a
            // value of 100 becomes 130, and 240 becomes 255.
            line[x] = QColor::fromHsv(c.hsvHue(), c.hsvSaturation(), qMin(255, c.value() + 30), c.alpha()).rgba();
        }
    }
    return QPixmap::fromImage(img);
}

}  // namespace

QIcon ToolbarIcon(ToolIcon which) {
    QPixmap normal = Paint32(which);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    // These three pictures get the unchanged pixmap as their hot variant.
    const bool sameWhenHot = which == ToolIcon::SetActive || which == ToolIcon::About || which == ToolIcon::Exit;
    icon.addPixmap(sameWhenHot ? normal : Brighter(normal), QIcon::Active);
    return icon;
}

QPixmap StateIcon(int verdict, int role) {
    // Any role other than 0 widens the icon to 30 pixels, but only roles 1 and 2 draw a plug
    // there.
    QPixmap pm = Canvas(role == 0 ? 16 : 30, 16);
    QPainter p(&pm);
    Antialias(p);
    // The green ground spans the whole 30 x 16 icon and the plug fills x 13 to 29, so the verdict
    // mark is drawn over the ground's left part.
    if (role == 2) {
        p.setPen(QPen(QColor(20, 140, 40), 1));
        p.setBrush(QColor(205, 245, 205));
        p.drawRoundedRect(QRectF(0.5, 0.5, 29, 15), 4, 4);
        DrawPlug(p, QRectF(13, 0, 16, 16), QColor(30, 180, 50));
    } else if (role == 1) {
        DrawPlug(p, QRectF(17, 2, 12, 12), QColor(150, 150, 150));
    }
    // The mark always sits in the left 16 pixels: verdict 3 draws the check, 4 the cross, and any
    // other value a grey question mark.
    switch (verdict) {
    case 3: DrawCheck(p, QRectF(2, 3, 12, 10), QColor(20, 160, 40), 2.6); break;
    case 4: DrawCross(p, QRectF(3.5, 3.5, 9, 9), QColor(210, 30, 30), 2.6); break;
    default: {
        QFont f;
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(150, 150, 150));
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
    return pm;
}

void PaintTrafficSymbol(QPainter& p, int frame, int size) {
    // Save and restore return the caller's painter, scale and hints included, to its prior state,
    // which matters when drawing into a painter the caller keeps using.
    p.save();
    Antialias(p);
    p.scale(size / 16.0, size / 16.0);
    // The pen width is divided by the same factor as the scale, so the outline stays about one
    // device pixel wide; at size 32 the scale is 2 and the pen 0.5 units.
    p.setPen(QPen(QColor(40, 70, 120), 16.0 / size));
    p.setBrush(Vertical(0, 16, QColor(90, 140, 220), QColor(35, 80, 170)));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    const QColor lit(120, 240, 110);
    const QColor dim(200, 215, 235);
    auto arrow = [&](bool right, qreal y, QColor c) {
        QPainterPath a;
        // For right true the tip is at x 13, the head's back at x 9 and the shaft runs to x 3, so
        // the arrow points right; for false everything mirrors to point left.
        qreal x0 = right ? 3 : 13, x1 = right ? 13 : 3, dir = right ? -1 : 1;
        a.moveTo(x1, y);
        a.lineTo(x1 + dir * 4, y - 3);
        a.lineTo(x1 + dir * 4, y - 1);
        a.lineTo(x0, y - 1);
        a.lineTo(x0, y + 1);
        a.lineTo(x1 + dir * 4, y + 1);
        a.lineTo(x1 + dir * 4, y + 3);
        a.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(a);
    };
    // Frame 1 lights the upper, right-pointing arrow and frame 2 the lower, left-pointing one;
    // frame 0 lights neither, giving the idle look.
    arrow(true, 5, frame == 1 ? lit : dim);
    arrow(false, 11, frame == 2 ? lit : dim);
    p.restore();
}

namespace {
QPixmap TrafficSymbol(int frame, int size) {
    QPixmap pm = Canvas(size, size);
    QPainter p(&pm);
    PaintTrafficSymbol(p, frame, size);
    return pm;
}
}  // namespace

QPixmap TrayFrame(int frame) { return TrafficSymbol(frame, 16); }

QIcon AppIcon() {
    QIcon icon;
    // Each size is drawn separately at that size rather than scaled from one pixmap, and every
    // size uses frame 1.
    for (int size : {16, 32, 48, 64}) icon.addPixmap(TrafficSymbol(1, size));
    return icon;
}

// Fixed layout: a title with a rule under it, three numbered steps and a right-aligned link line
// at the bottom, all drawn into one pixmap.
QPixmap EmptyListGuide() {
    const int w = 427, h = 278;
    QPixmap pm = Canvas(w, h);
    QPainter p(&pm);
    Antialias(p);
    p.setPen(QPen(QColor(200, 205, 215), 1));
    p.setBrush(Vertical(0, h, QColor(252, 253, 255), QColor(236, 241, 248)));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 8, 8);

    QFont title;
    title.setPixelSize(18);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(40, 70, 120));
    p.drawText(QRect(20, 14, w - 40, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quick guide"));
    p.setPen(QPen(QColor(200, 210, 225), 1));
    p.drawLine(20, 46, w - 20, 46);

    struct Step { const char* head; const char* body; };
    const Step steps[] = {
        {"Get a proxy list", "Load a list file with Ctrl+O, or download one with Ctrl+D."},
        {"Test the proxies", "Answer Yes when asked to test the new list."},
        {"Use a working proxy", "Double-click a working proxy, then check your address with Ctrl+I."},
    };
    QFont head;
    head.setPixelSize(14);
    head.setBold(true);
    QFont body;
    body.setPixelSize(13);
    int y = 60;
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 130, 210));
        p.drawEllipse(QRectF(22, y + 2, 24, 24));
        p.setPen(Qt::white);
        // The head font is set before the step number, so the number and the step heading share
        // it; the body font is set only for the text below the heading.
        p.setFont(head);
        p.drawText(QRect(22, y + 2, 24, 24), Qt::AlignCenter, QString::number(i + 1));
        p.setPen(QColor(40, 40, 40));
        p.drawText(QRect(58, y, w - 78, 18), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(steps[i].head));
        p.setFont(body);
        p.setPen(QColor(90, 90, 90));
        // The body box is 34 pixels high with word wrap, room for about two lines at 13 pixels.
        p.drawText(QRect(58, y + 18, w - 78, 34), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QString::fromLatin1(steps[i].body));
        // Steps start at y 60, 122 and 184; the last body ends at y 236, above the link line at
        // 242.
        y += 62;
    }
    QFont link = body;
    link.setUnderline(true);
    p.setFont(link);
    p.setPen(QColor(0, 90, 200));
    p.drawText(QRect(20, h - 36, w - 40, 22), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Click here for more details"));
    return pm;
}
