/*
 * Creates QActions owned by the window and files them under their command id. Every action of an
 * id emits Triggered with that id, and the setters loop over all of them so each copy shows the
 * same state.
 */
#include "ui/frame/CommandTable.h"

#include <QAction>
#include <QWidget>

CCommandTable::CCommandTable(QWidget* owner) : QObject(owner), owner_(owner) {}

QAction* CCommandTable::Make(int id, const QString& label, const QKeySequence& key) {
    auto* action = new QAction(label, owner_);
    action->setData(id);
    auto& list = actions_[id];
    // Only the first action of an id adds it to order_, so Ids lists each command once, in the
    // order first made.
    if (list.isEmpty()) order_.append(id);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // The accelerator works whether or not a menu holding the action is
        // open.
        owner_->addAction(action);
    }
    // A later copy takes enabled and checkable from the first, so an action made after a state
    // change still matches.
    if (!list.isEmpty()) {
        action->setEnabled(list.first()->isEnabled());
        action->setCheckable(list.first()->isCheckable());
    }
    list.append(action);
    connect(action, &QAction::triggered, this, [this, id] { emit Triggered(id); });
    return action;
}

QAction* CCommandTable::Main(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() || it->isEmpty() ? nullptr : it->first();
}

const QList<QAction*>& CCommandTable::All(int id) const {
    // An unknown id gets this empty list, so the setters simply do nothing for it.
    static const QList<QAction*> none;
    auto it = actions_.find(id);
    return it == actions_.end() ? none : *it;
}

QList<int> CCommandTable::Ids() const { return order_; }

void CCommandTable::SetEnabled(int id, bool enabled) {
    for (QAction* a : All(id)) a->setEnabled(enabled);
}

void CCommandTable::SetChecked(int id, bool checked) {
    for (QAction* a : All(id)) {
        // Made checkable first, since QAction ignores setChecked on an action that is not
        // checkable.
        a->setCheckable(true);
        a->setChecked(checked);
    }
}

void CCommandTable::SetLabel(int id, const QString& label) {
    for (QAction* a : All(id)) a->setText(label);
}

