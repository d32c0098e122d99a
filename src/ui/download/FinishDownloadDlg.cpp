/*
 * Shows a fixed-height dialog whose title and three text lines are painted by paintEvent, while
 * Yes and No are the only child widgets. The constructor widens the dialog to the widest of those
 * four strings, measured in the same fonts paintEvent draws them with, so the two font choices
 * must stay in step. Yes accepts the dialog and No rejects it. The painted layout has three bands:
 * a head from 0 to 30, a body from 30 to the bottom, and a foot from 130 to the bottom, with the
 * buttons sitting in the foot.
 */
#include "ui/download/FinishDownloadDlg.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>

#include "ui/frame/UiFonts.h"

namespace {
// 155 x 93 dialog units of Tahoma 9; wider when a line needs it (a count
// of millions, or a wider font than Tahoma).
constexpr int kWidth = 232;
constexpr int kHeight = 156;
constexpr int kMargin = 10;
const QColor kHeadColour(237, 255, 218);
const QColor kBodyColour(238, 238, 238);
const QColor kFootColour(255, 255, 238);
const QColor kLineColour(187, 187, 187);

// Builds one 64 x 20 flat footer button with a grey border that turns the head colour on hover.
QPushButton* FootButton(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgb(187,187,187); background: white; }"
                                         "QPushButton:hover { background: rgb(237,255,218); }"));
    button->setFixedSize(64, 20);
    return button;
}
}  // namespace

CFinishDownloadDlg::CFinishDownloadDlg(const FinishDialogText& text, QWidget* parent)
    : QDialog(parent), text_(text) {
    setWindowTitle(QStringLiteral("Download Proxy"));
    int width = kWidth;
    const QFontMetrics title(UiFont(UiFontKind::FinishTitle));
    const QFontMetrics body(UiFont(UiFontKind::PanelValue));
    // Each candidate width is the text's advance plus a margin on both sides; a 250-pixel title
    // gives 270, which beats the 232 minimum.
    width = std::max(width, title.horizontalAdvance(QString::fromStdString(text_.title)) + 2 * kMargin);
    for (const std::string* line : {&text_.got, &text_.updated, &text_.question})
        width = std::max(width, body.horizontalAdvance(QString::fromStdString(*line)) + 2 * kMargin);
    // Only the width can grow. The height stays 156 because the foot band and the buttons sit at
    // fixed y positions.
    setFixedSize(width, kHeight);
    yes_ = FootButton(QStringLiteral("Yes"), this);
    no_ = FootButton(QStringLiteral("No"), this);
    // Yes ends at width/2 - 6 and No starts at width/2 + 6, so the pair is centred with a 12-pixel
    // gap. At the minimum width of 232 they sit at x 46 and x 122.
    yes_->move(width / 2 - 70, 133);
    // Buttons at y 133 and 20 high end at 153, which keeps them inside the foot band (130 to 156).
    no_->move(width / 2 + 6, 133);
    yes_->setDefault(true);
    connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);
}

void CFinishDownloadDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    // The fills run from the top band down, so each later band paints over the one before it; the
    // separator lines come last so that no fill covers them.
    p.fillRect(rect(), kHeadColour);
    p.setPen(Qt::black);
    p.setFont(UiFont(UiFontKind::FinishTitle));
    p.drawText(QRect(kMargin, 0, w - kMargin, 30), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QString::fromStdString(text_.title));
    p.fillRect(QRect(0, 30, w, h - 30), kBodyColour);
    p.setFont(UiFont(UiFontKind::PanelValue));
    const int lineHeight = QFontMetrics(p.font()).height();
    const struct {
        int y;
        const std::string& line;
    } lines[] = {{42, text_.got}, {58, text_.updated}, {109, text_.question}};
    for (const auto& l : lines)
        p.drawText(QRect(kMargin, l.y, w - kMargin, lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromStdString(l.line));
    p.fillRect(QRect(0, 130, w, h - 130), kFootColour);
    p.setPen(QPen(kLineColour, 1));
    // The separators are at 30 (under the title), at 130 (above the buttons) and at 100 (above the
    // question).
    for (int y : {30, 130, 100}) p.drawLine(0, y, w, y);
}
