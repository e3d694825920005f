#pragma once

#include <QToolBar>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/card_search.h"
#include "store/cards.h"
#include "toolkit/tree_view.h"

class QAction;
class QLabel;
class QLineEdit;
class QMainWindow;

// The find bar: a row below the main tool bar, hidden until Ctrl+F, with "Найти:", the text
// to find and, when no section holds it, "Не найдено". Typing selects the first section in
// the tree's order whose name, field names, values or notes hold the text, ignoring case;
// Enter or F3 goes on to the next one, Shift+F3 back to the previous one, both round the
// ends; Esc hides the bar and gives the focus back to the tree. Collapsed sections above a
// match are expanded as a click on their buttons would. The card pane then shows where the
// text is (showFound): the entry that holds it is the current row, or the notes are in
// front with it selected; a hidden value stays hidden.
class FindBar : public QToolBar {
public:
    // Below window's tool bar, searching the sections of tree, whose data values are the ids
    // of karts.
    FindBar(QMainWindow& window, kt::TreeView& tree, const Cards& karts);

    QAction* findAction;  // "Найти…", Ctrl+F: shows the bar and puts the focus in findText
    QLabel* findCaption;  // "Найти:"
    QLineEdit* findText;  // the text to find
    QLabel* findResult;   // "Не найдено", or nothing

    void Open();
    void Close();
    void FindNext();
    void FindPrevious();

    // Something in the cards changed: the texts are looked at again before the next search.
    void CardsEdited();

    // Called with the text once a search selected a section, for the card pane to show where.
    std::function<void(const std::string& text)> showFound;

private:
    void TextChanged();
    void FindAgain(bool forward);
    void TreeChanged();
    void PrepareSoon();
    void Prepare();
    std::optional<std::size_t> SelectedPosition() const;
    void ShowResult(std::optional<std::size_t> position);
    void Select(kt::TreeNode node);
    bool eventFilter(QObject* watched, QEvent* event) override;

    kt::TreeView& tree_;
    const Cards& karts_;
    card_search::Index index_;
    std::vector<kt::TreeNode> nodes_;  // the tree's nodes in its order, as the index has them
    bool treeStale_ = true;
    bool textsStale_ = true;
};
