#pragma once

#include <QHash>
#include <QWidget>

#include "settings/PageVerdict.h"

// One page of the settings sheet, as the sheet drives it.
class CSettingPageDlg : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The sheet's OK: the page's check, which stores what passed into the
    // settings record; the fields show what it left.
    virtual PageVerdict Check() = 0;
    // The sheet's "Default" while this page is shown.
    virtual void ResetToDefaults() = 0;
    // The control with the given id (edits, boxes, buttons), or null.
    QWidget* Control(int id) const { return controls_.value(id); }

protected:
    QHash<int, QWidget*> controls_;
};
