#pragma once

#include <QLineEdit>
#include <QModelIndex>
#include <QWidget>

namespace kt {

// Whether the user changed the text of an item editor opened on index: typed, pasted or
// deleted something (the line edit's modified flag), and left a text other than the item's.
// An editor of another kind counts as changed.
inline bool EditorTextChanged(const QWidget* editor, const QModelIndex& index) {
    const auto* line = qobject_cast<const QLineEdit*>(editor);
    if (line == nullptr)
        return true;
    return line->isModified() && line->text() != index.data(Qt::EditRole).toString();
}

}  // namespace kt
