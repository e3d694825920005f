#pragma once

#include <QAbstractItemDelegate>
#include <QWidget>

#include "toolkit/edit_changed.h"

namespace kt {

// An item view (the grid, the tree) whose open editor can be written back as if the focus
// had left it, for code that changes items while the user may be typing.
template <class View>
class EditorCommit : public View {
public:
    using View::View;

    // Commits and closes an open editor (the view reports the edit); false when none was open.
    bool CommitEdit() {
        QWidget* editor = OpenEditor();
        if (editor == nullptr)
            return false;
        this->commitData(editor);
        this->closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }

    // As CommitEdit when the user changed the editor's text; an editor left as it opened is
    // closed without a word (no edit reported). True when an edit was committed.
    bool CommitChangedEdit() {
        QWidget* editor = OpenEditor();
        if (editor == nullptr)
            return false;
        if (EditorTextChanged(editor, this->currentIndex()))
            return CommitEdit();
        CloseUnchanged(editor);
        return false;
    }

protected:
    virtual QWidget* OpenEditor() const = 0;
    // Closes an editor whose text the user left as it opened, reporting no edit.
    virtual void CloseUnchanged(QWidget* editor) = 0;
};

}  // namespace kt
