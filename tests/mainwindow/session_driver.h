#pragma once

#include <QString>
#include <string>
#include <vector>

#include "store/cards.h"
#include "toolkit/string_grid.h"
#include "toolkit/tree_view.h"

class QWidget;

// Drives the panes of the main window the way a user does: mouse clicks on nodes, cells and
// buttons, keys typed into whatever has the focus.
namespace session {

// The top-level node at index, or the child at index of parent.
kt::TreeNode Node(kt::TreeView* tree, int index);
kt::TreeNode Node(kt::TreeNode parent, int index);

// The tree as text: each node's caption, then "+" or "-" and its children in parentheses
// when it has any (expanded or collapsed); nodes of one level separated by spaces.
std::string Shape(kt::TreeView* tree);

void Click(QWidget* widget);                                // a tool button, say
void ClickNode(kt::TreeView* tree, kt::TreeNode node);      // on its caption
void ClickExpander(kt::TreeView* tree, kt::TreeNode node);  // the expand / collapse button
void ClickCell(kt::StringGrid* grid, int col, int row);     // row 0 is the header
void DoubleClickCell(kt::StringGrid* grid, int col, int row);

// Types text into the widget with the focus inside widget's window, one character at a time
// (Cyrillic included).
void Type(QWidget* widget, const QString& text);
void Key(QWidget* widget, int key);  // a Qt::Key, clicked with no modifier

// The focused widget's editor, when it is a line editor (a cell or caption editor).
QWidget* FocusedEditor();

// Cards and entries as readable text, for comparisons whose failures must say what differs.
std::string Describe(const tzapkart& entry);
std::string Describe(const tkart& card);
std::string Describe(const Cards& karts);

// Lets queued calls run (a committed editor closes through one).
void Settle();

}  // namespace session
