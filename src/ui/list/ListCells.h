#pragma once

#include <QColor>
#include <QString>

#include "model/ProxyRecord.h"

// What one cell of the proxy list shows, derived from the record's codes at
// paint time.
struct CellContent {
    QString text;
    QString tooltip;
    QColor color;
    // Column 0 only: the state icon, from what the results say
    // (kStatusUnknown, kStatusGood, kStatusBad; -1 none) and the record's
    // role in switching (0 none, 1 in the switch list, 2 active), which
    // never hides the results.
    int image = -1;
    int role = 0;
    bool bold = false;  // the active proxy's row
};

inline constexpr int kListColumnCount = kKindColumn + 1;

// Header text, width in pixels.
QString ListColumnHeader(int column);
int ListColumnWidth(int column);

CellContent DescribeCell(const CProxyRecord& record, int column);

// The Https cell's tooltip for a proxy that intercepts TLS.
inline constexpr char kInterceptsHttpsTip[] = "Intercepts Https: its certificate does not verify";

// Colours of the cells.
inline const QColor kRowText(60, 60, 60);
inline const QColor kRowTextDim(160, 160, 160);
inline const QColor kGoodText(0, 150, 0);
inline const QColor kMiddleText(0, 0, 150);
inline const QColor kPlaceholderText(160, 160, 160);
