#pragma once

#include <QFont>

// The typefaces of the window.  Tahoma and Verdana are asked for first; where
// a desktop lacks them a similar sans-serif of the same cell height and
// weight stands in.
enum class UiFontKind {
    Log,         // log pane: Tahoma 14 px, weight 500
    PanelLabel,  // status panel counter labels: Verdana 14 px, weight 600
    PanelProxy,  // status panel active proxy line: Tahoma 14 px, weight 600
    PanelValue,  // status panel values and status line: Verdana 13 px, weight 400
    FilterBar,   // filter bar text and its "Edit Filter" box: Verdana 13 px, weight 400
    FinishTitle, // "Download Proxy" dialog title: Verdana 15 px, weight 700
};

QFont UiFont(UiFontKind kind);
