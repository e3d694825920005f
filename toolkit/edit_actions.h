#pragma once

#include <QAction>

class QWidget;

namespace kt {

// The standard edit actions. Each acts on the focused text editor (a line edit, a cell or
// caption editor, or a memo) and does nothing when the focus is elsewhere.
struct EditActions {
    explicit EditActions(QWidget* owner);

    QAction* EditCut1;
    QAction* EditCopy1;
    QAction* EditPaste1;
    QAction* EditSelectAll1;
    QAction* EditUndo1;
    QAction* EditDelete1;
};

}  // namespace kt
