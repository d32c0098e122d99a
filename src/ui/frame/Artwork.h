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

// 16 x 16 state icon for a record's status 0..4: grey question mark, plug with
// a green band (active), plug with a grey band (ready), green check, red cross.
QPixmap StateIcon(int status);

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
