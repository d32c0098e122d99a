#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QWidget;

// Every QAction of the window, grouped by command id.  One command may have
// several actions (menu bar, context menu, tray menu, toolbar) with their own
// labels; states set here reach all of them at once.
class CCommandTable : public QObject {
    Q_OBJECT
public:
    explicit CCommandTable(QWidget* owner);

    // A new action for id with its own label; the menu-bar action is the one
    // made with the accelerator.
    QAction* Make(int id, const QString& label, const QKeySequence& key = {});
    // The main action of id, or null.
    QAction* Main(int id) const;
    const QList<QAction*>& All(int id) const;
    QList<int> Ids() const;

    void SetEnabled(int id, bool enabled);
    void SetChecked(int id, bool checked);
    // Replaces the label of every action of id.
    void SetLabel(int id, const QString& label);

signals:
    void Triggered(int id);

private:
    QWidget* owner_;
    QHash<int, QList<QAction*>> actions_;
    QList<int> order_;
};
