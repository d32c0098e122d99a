#pragma once

#include <QIcon>
#include <QPixmap>

class QPainter;

// Pictures the window draws for itself at start: toolbar icons, the list's
// state icons, the tray frames and the empty-list guide.

enum class ToolIcon { LoadList, DownloadList, ExportAll, TestSelected, Stop, Add, Delete, SetActive, Settings, About, Exit };

// 32 x 32 toolbar icon; the hot variant (under the mouse) is a brighter copy,
// except for the three buttons whose picture is the same in both states.
QIcon ToolbarIcon(ToolIcon which);

// The list's state icon: what the results say (verdict kStatusUnknown: grey
// question mark, kStatusGood: green check, kStatusBad: red cross) and beside
// it the record's role in switching (role 1: in the switch list, a plug with a
// grey band; role 2: the active proxy, a large plug with a green band on a
// green ground).  16 pixels high; 16 wide without a role, 30 with one.
QPixmap StateIcon(int verdict, int role);

// One of the three 16 x 16 frames of the tray's traffic symbol; frame 0 is
// the idle icon.
QPixmap TrayFrame(int frame);

// The program's icon: the traffic symbol with its upper arrow lit.
QIcon AppIcon();

// Paints the traffic symbol (frame as for TrayFrame, 1 for the program's
// icon) into the size x size square at the painter's origin.  Also used at
// build time to render the icon files of the desktop menu.
void PaintTrafficSymbol(QPainter& p, int frame, int size);

// The quick guide drawn over an empty list, 427 x 278 pixels.
QPixmap EmptyListGuide();
