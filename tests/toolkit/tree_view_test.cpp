/*
 * Drives the tree widget inside a real window and checks what it stores, shows and reports. The
 * fixture builds a window with the tree and a second line edit, and attaches handlers that log
 * edit ends and expansions to vectors. Tests usually empty a log after their setup, so that it
 * holds only what the step under test raised. Caption edits go through simulated keys:
 * StartEditing opens the editor, the test types into it and ends the edit, and pending events run
 * before most checks. Batches and rebuilds are also watched from the model's side, where signal
 * spies tell one reset from separate row insertions.
 */
#include "toolkit/tree_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/gui_helpers.h"

namespace {

// One notice of OnEditingEnd. The caption is copied inside the handler, so it shows whether the
// typed text was already stored when the event was raised, and it can still be compared after the
// node is gone.
struct EditEnd {
    kt::TreeNode node;
    bool cancel;
    std::string captionThen;
};

// GoogleTest constructs a new fixture for each test, so both logs start empty and no node outlives
// the test that made it. The tree and the line edit are children of the window, which deletes
// them; the raw pointers own nothing.
class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        tree = new kt::TreeView(&window);
        other = new QLineEdit(&window);
        layout->addWidget(tree);
        layout->addWidget(other);
        window.resize(300, 300);
        tree->OnEditingEnd.Attach([this](kt::TreeNode node, bool cancel) {
            ends.push_back({node, cancel, tree->Text(node)});
        });
        // Nodes are logged in the order they are reported, so comparing the whole vector checks
        // order and repeats too.
        tree->OnExpanded.Attach([this](kt::TreeNode node) { expanded.push_back(node); });
        // Qt gives keyboard focus only within an active window, and both StartEditing and the
        // focus-away case depend on focus.
        kt_test::ShowActive(window);
    }

    // Opens the caption editor as a user would and finds it as the line edit that then holds
    // focus. The node must be current before F2 is sent, because the key edits the current item. A
    // failure here is recorded but does not stop the test, since ASSERT macros cannot be used in a
    // function that returns a value; the caller has to check for null.
    QLineEdit* StartEditing(kt::TreeNode node) {
        tree->setFocus(Qt::OtherFocusReason);
        tree->SetCurrent(node);
        QTest::keyClick(tree, Qt::Key_F2);
        QLineEdit* editor = kt_test::FocusedLineEdit();
        EXPECT_NE(editor, nullptr);
        return editor;
    }

    QWidget window;
    kt::TreeView* tree = nullptr;
    QLineEdit* other = nullptr;
    std::vector<EditEnd> ends;
    std::vector<kt::TreeNode> expanded;
};

TEST_F(TreeViewTest, NodesCarryTheirDataValueAndCaptionBytes) {
    // The byte 0xff never occurs in valid UTF-8, so a trip through QString would replace it.
    // Equality below shows that the caption is kept as bytes and not rebuilt from the shown text.
    const std::string invalid = "Раздел \xff";
    kt::TreeNode top = tree->AddChild(nullptr, invalid, 1);
    kt::TreeNode child = tree->AddChild(top, "child", 2);
    EXPECT_EQ(kt::TreeView::Data(top), 1);
    EXPECT_EQ(kt::TreeView::Data(child), 2);
    EXPECT_EQ(tree->Text(top), invalid);
    EXPECT_EQ(kt::TreeView::Parent(child), top);
    EXPECT_EQ(kt::TreeView::Parent(top), nullptr);
    EXPECT_EQ(tree->Count(), 2);
    // Nodes are listed depth first, a parent before its children.
    EXPECT_EQ(tree->Nodes(), (std::vector<kt::TreeNode>{top, child}));
    EXPECT_EQ(tree->Selected(), nullptr);
}

// The captions share one buffer, which grows, has renamed captions overwritten in it and is
// wiped when the tree is cleared: every caption reads back as it was set, each time.
TEST_F(TreeViewTest, CaptionsReadBackAsTheirBufferGrowsAndNodesAreRenamed) {
    // Varies the length with n, so that captions start at uneven offsets: n = 5 gives 13 bytes of
    // prefix, five x and one digit, 19 bytes in all; n = 38 gives one x and two digits, 16 bytes.
    const auto caption = [](int n) {
        return "раздел " + std::string(n % 37, 'x') + std::to_string(n);
    };
    // The second round starts by clearing a filled tree, so it checks captions written after a
    // wipe and not just into a new buffer.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        tree->Clear();
        std::vector<kt::TreeNode> nodes;
        for (int n = 0; n < 3000; ++n)
            nodes.push_back(tree->AddChild(nullptr, caption(n), n));
        QAbstractItemModel* model = tree->model();
        // The new name takes 17 bytes where the old caption took 19, so it is a shorter text
        // replacing a longer one. The next rename empties the last caption altogether.
        // Neighbouring captions must survive both.
        ASSERT_TRUE(model->setData(model->index(5, 0), QStringLiteral("новое имя"), Qt::EditRole));
        ASSERT_TRUE(model->setData(model->index(2999, 0), QString(), Qt::EditRole));
        for (int n = 0; n < 3000; ++n) {
            const std::string expected = n == 5 ? "новое имя" : n == 2999 ? "" : caption(n);
            ASSERT_EQ(tree->Text(nodes[static_cast<std::size_t>(n)]), expected) << n;
        }
    }
}

TEST_F(TreeViewTest, AddingUnderACollapsedParentExpandsItAndReportsIt) {
    kt::TreeNode top = tree->AddChild(nullptr, "top", 1);
    tree->AddChild(top, "first", 2);
    tree->SetExpanded(top, false);
    // Drops what the setup reported, so that the log holds just the expansion caused by the second
    // child.
    expanded.clear();
    tree->AddChild(top, "second", 3);
    EXPECT_TRUE(tree->IsExpanded(top));
    EXPECT_EQ(expanded, std::vector<kt::TreeNode>{top});

    // With autoExpand off, the same addition must leave the parent collapsed.
    tree->autoExpand = false;
    tree->SetExpanded(top, false);
    tree->AddChild(top, "third", 4);
    EXPECT_FALSE(tree->IsExpanded(top));
}

// Captions whose bytes the shown text would not give back (invalid UTF-8, a leading byte
// order mark, which the conversion drops) must still come back unchanged.
TEST_F(TreeViewTest, ABatchOnAnEmptyTreeIsOneResetAndExpandsParentsAtItsEnd) {
    int selectionChanges = 0;
    tree->OnSelectionChanged.Attach([&] { ++selectionChanges; });
    QSignalSpy inserted(tree->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(tree->model(), &QAbstractItemModel::modelReset);

    tree->BeginUpdate();
    kt::TreeNode first = tree->AddChild(nullptr, "Раздел \xff", 1);
    kt::TreeNode child = tree->AddChild(first, "\xEF\xBB\xBFметка", 2);
    // The explicit length keeps the zero byte and what follows it; built from the bare literal,
    // the string would end after "a".
    kt::TreeNode grandchild = tree->AddChild(child, std::string("a\0b", 3), 3);
    kt::TreeNode second = tree->AddChild(nullptr, "", -4);
    // Inside the batch no expansion is reported yet; the parents are expanded by EndUpdate.
    EXPECT_TRUE(expanded.empty());
    tree->EndUpdate();

    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(tree->Nodes(), (std::vector<kt::TreeNode>{first, child, grandchild, second}));
    EXPECT_EQ(tree->TopLevelCount(), 2);
    EXPECT_EQ(tree->TopLevel(1), second);
    const std::vector<std::pair<kt::TreeNode, std::string>> captions = {
        {first, "Раздел \xff"},
        {child, "\xEF\xBB\xBFметка"},
        {grandchild, std::string("a\0b", 3)},
        {second, ""}};
    for (const auto& [node, caption] : captions)
        EXPECT_EQ(tree->Text(node), caption);
    EXPECT_EQ(kt::TreeView::Data(grandchild), 3);
    EXPECT_EQ(kt::TreeView::Data(second), -4);
    EXPECT_EQ(kt::TreeView::Parent(first), nullptr);
    EXPECT_EQ(kt::TreeView::Parent(grandchild), child);
    EXPECT_EQ(tree->model()->index(1, 0, {}).data().toString(), QString());
    // The model shows the converted text, with a replacement character for the bad byte, while
    // Text() above gave back the original bytes.
    EXPECT_EQ(tree->model()->index(0, 0, {}).data().toString(), QString::fromUtf8("Раздел \xff"));
    EXPECT_TRUE(tree->IsExpanded(first));
    EXPECT_TRUE(tree->IsExpanded(child));
    // Just the two nodes that have children are reported, the outer one first.
    EXPECT_EQ(expanded, (std::vector<kt::TreeNode>{first, child}));
    EXPECT_EQ(selectionChanges, 0);
    EXPECT_EQ(tree->Selected(), nullptr);
}

// A rebuild replaces the tree in one reset, its nodes collapsed and unselected, each parent's
// children in the order given even when other nodes come between them; the tree grows as
// before afterwards.
TEST_F(TreeViewTest, ARebuildIsOneResetOfCollapsedNodesThatLaterAdditionsGrow) {
    // Gives the old tree an expanded parent and a current node, so that there is state for the
    // rebuild to drop.
    kt::TreeNode old = tree->AddChild(nullptr, "old", 9);
    tree->AddChild(old, "old child", 10);
    tree->SetCurrent(old);
    expanded.clear();
    QSignalSpy inserted(tree->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(tree->model(), &QAbstractItemModel::modelReset);

    // Each entry holds the index of its parent in this same list, or -1 for a top-level node, then
    // the caption and the data value. The last entry names parent 0 although the top-level entry 3
    // stands before it, which is the case of other nodes coming in between.
    const std::vector<kt::TreeNode> nodes = tree->Rebuild({
        {-1, "Раздел \xff", 1},
        {0, "\xEF\xBB\xBFметка", 2},
        {1, std::string_view("a\0b", 3), 3},
        {-1, "", -4},
        {0, "second child", 5},
    });

    ASSERT_EQ(nodes.size(), 5U);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 1);
    // The result is indexed by position in the input, whereas Nodes() goes depth first: entry 4, a
    // child of entry 0, therefore comes before entry 3.
    EXPECT_EQ(tree->Nodes(),
              (std::vector<kt::TreeNode>{nodes[0], nodes[1], nodes[2], nodes[4], nodes[3]}));
    EXPECT_EQ(tree->TopLevel(1), nodes[3]);
    EXPECT_EQ(kt::TreeView::Child(nodes[0], 1), nodes[4]);
    EXPECT_EQ(kt::TreeView::Parent(nodes[2]), nodes[1]);
    EXPECT_EQ(kt::TreeView::Parent(nodes[3]), nullptr);
    EXPECT_EQ(tree->Text(nodes[2]), std::string("a\0b", 3));
    EXPECT_EQ(tree->Text(nodes[0]), "Раздел \xff");
    EXPECT_EQ(kt::TreeView::Data(nodes[3]), -4);
    EXPECT_EQ(tree->model()->index(1, 0, tree->model()->index(0, 0, {})).data().toString(),
              QStringLiteral("second child"));
    for (kt::TreeNode node : nodes)
        EXPECT_FALSE(tree->IsExpanded(node));
    EXPECT_TRUE(expanded.empty());
    EXPECT_EQ(tree->Selected(), nullptr);

    // Entry 0 already has entries 1 and 4 as children, so the new node must get index 2, both in
    // the tree and in the model.
    kt::TreeNode third = tree->AddChild(nodes[0], "third child", 6);
    EXPECT_EQ(kt::TreeView::ChildCount(nodes[0]), 3);
    EXPECT_EQ(kt::TreeView::Child(nodes[0], 2), third);
    EXPECT_EQ(tree->model()->index(2, 0, tree->model()->index(0, 0, {})).data().toString(),
              QStringLiteral("third child"));
    EXPECT_TRUE(tree->IsExpanded(nodes[0]));

    // A parent that comes after its child is refused; the tree is left empty, not half made.
    EXPECT_THROW(tree->Rebuild({{1, "child first", 1}, {-1, "parent", 2}}), std::invalid_argument);
    // The six nodes from before the refused call are gone as well, and the model agrees with the
    // tree's own count.
    EXPECT_EQ(tree->Count(), 0);
    EXPECT_EQ(tree->model()->rowCount({}), 0);
}

// A batch on a tree that has nodes adds to it: what was there keeps its expansion and its
// selection.
TEST_F(TreeViewTest, ABatchOnAFilledTreeKeepsWhatWasThere) {
    kt::TreeNode top = tree->AddChild(nullptr, "top", 1);
    kt::TreeNode inner = tree->AddChild(top, "inner", 2);
    tree->SetCurrent(inner);
    // Adding the inner node expanded its parent; that report is dropped here so that the batch's
    // own reports stand alone.
    expanded.clear();

    tree->BeginUpdate();
    kt::TreeNode added = tree->AddChild(inner, "added", 3);
    kt::TreeNode last = tree->AddChild(nullptr, "last", 4);
    EXPECT_TRUE(expanded.empty());
    tree->EndUpdate();

    EXPECT_EQ(tree->Nodes(), (std::vector<kt::TreeNode>{top, inner, added, last}));
    EXPECT_TRUE(tree->IsExpanded(top));
    EXPECT_TRUE(tree->IsExpanded(inner));
    // The top node was expanded before the batch and is not reported again; the inner node gained
    // its first child and is.
    EXPECT_EQ(expanded, std::vector<kt::TreeNode>{inner});
    EXPECT_EQ(tree->Selected(), inner);
}

TEST_F(TreeViewTest, ClearingInABatchDropsItsNodes) {
    tree->BeginUpdate();
    // This node gains a child and would be expanded at the end of the batch. Clear() has to drop
    // that pending expansion together with the node, or EndUpdate would work on a node that no
    // longer exists.
    kt::TreeNode top = tree->AddChild(nullptr, "dropped", 1);
    tree->AddChild(top, "child", 2);
    tree->Clear();
    tree->AddChild(nullptr, "kept", 3);
    tree->EndUpdate();
    ASSERT_EQ(tree->Count(), 1);
    EXPECT_EQ(tree->Text(tree->TopLevel(0)), "kept");
    EXPECT_TRUE(expanded.empty());
}

TEST_F(TreeViewTest, OnlyANodeWithChildrenExpands) {
    kt::TreeNode leaf = tree->AddChild(nullptr, "leaf", 1);
    // The request is ignored without an event, as a leaf has nothing to show.
    tree->SetExpanded(leaf, true);
    EXPECT_FALSE(tree->IsExpanded(leaf));
    EXPECT_TRUE(expanded.empty());
}

// Each way a caption edit ends: Enter and a focus change accept the text before OnEditingEnd
// is raised, Esc abandons it (bytes that are not UTF-8 kept) and still raises it.
TEST_F(TreeViewTest, EachWayACaptionEditEndsRaisesEditingEndOnce) {
    enum class End { kEnter, kEsc, kFocusAway };
    struct Case {
        const char* name;
        std::string old;
        const char* typed;
        End end;
        bool cancel;
        std::string caption;
    };
    // In the Esc case the old caption holds a byte that is not UTF-8, so writing the editor's
    // original text back would not pass: the stored bytes must stay untouched.
    const Case cases[] = {
        {"Enter", "old", "new", End::kEnter, false, "new"},
        {"Esc", "old \xfe", "dropped", End::kEsc, true, "old \xfe"},
        {"focus away", "old", "kept", End::kFocusAway, false, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree->Clear();
        // Emptied after Clear(), so that anything the clearing itself raised is not counted for
        // this case.
        ends.clear();
        kt::TreeNode node = tree->AddChild(nullptr, c.old, 1);
        QLineEdit* editor = StartEditing(node);
        ASSERT_NE(editor, nullptr);
        // Selecting the old text makes the typed keys replace it instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, c.typed);
        switch (c.end) {
            case End::kEnter:
                QTest::keyClick(editor, Qt::Key_Return);
                break;
            case End::kEsc:
                QTest::keyClick(editor, Qt::Key_Escape);
                break;
            case End::kFocusAway:
                other->setFocus(Qt::MouseFocusReason);
                break;
        }
        // Runs queued events, so that an ending delivered late, or a second one, is in the log
        // before it is counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].node, node);
        EXPECT_EQ(ends[0].cancel, c.cancel);
        EXPECT_EQ(ends[0].captionThen, c.caption);
        EXPECT_EQ(tree->Text(node), c.caption);
    }
}

TEST_F(TreeViewTest, LineBreaksInTheCaptionEditorBecomeSpaces) {
    kt::TreeNode node = tree->AddChild(nullptr, "old", 1);
    // The carriage return and line feed together must give one space, not two.
    QApplication::clipboard()->setText(QStringLiteral("two\r\nlines"));
    QLineEdit* editor = StartEditing(node);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->Text(node), "two lines");
}

TEST_F(TreeViewTest, ClearingWhileEditingAcceptsTheEditBeforeTheNodesGo) {
    kt::TreeNode node = tree->AddChild(nullptr, "old", 1);
    QLineEdit* editor = StartEditing(node);
    editor->selectAll();
    QTest::keyClicks(editor, "typed");
    // The edit is still open here. The handler can read "typed" from the node only if the text is
    // stored and the event raised before the nodes are removed; the node pointer in the log is not
    // used afterwards.
    tree->Clear();
    QCoreApplication::processEvents();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].cancel);
    EXPECT_EQ(ends[0].captionThen, "typed");
    EXPECT_EQ(tree->Count(), 0);
}

TEST_F(TreeViewTest, CommitEditAcceptsAnOpenCaptionEditor) {
    kt::TreeNode node = tree->AddChild(nullptr, "old", 1);
    // With no editor open there is nothing to accept, and the result is false.
    EXPECT_FALSE(tree->CommitEdit());
    QLineEdit* editor = StartEditing(node);
    editor->selectAll();
    QTest::keyClicks(editor, "saved");
    // The end is checked without running events first, so the commit must be complete when the
    // call returns.
    EXPECT_TRUE(tree->CommitEdit());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].captionThen, "saved");
}

TEST_F(TreeViewTest, SelectionAndCollapseAreReported) {
    int selectionChanges = 0;
    std::vector<kt::TreeNode> collapsed;
    tree->OnSelectionChanged.Attach([&] { ++selectionChanges; });
    tree->OnCollapsed.Attach([&](kt::TreeNode node) { collapsed.push_back(node); });
    kt::TreeNode top = tree->AddChild(nullptr, "top", 1);
    tree->AddChild(top, "child", 2);
    tree->setFocus(Qt::OtherFocusReason);
    tree->SetCurrent(top);
    EXPECT_EQ(tree->Selected(), top);
    // Exactly one change: adding the two nodes selected nothing, and SetCurrent reported once.
    EXPECT_EQ(selectionChanges, 1);
    // Left collapses the current node when it is expanded, which adding the child had made it.
    QTest::keyClick(tree, Qt::Key_Left);
    EXPECT_EQ(collapsed, std::vector<kt::TreeNode>{top});
}

// Scripts drawn from fallback fonts can need taller rows than the first caption does: no
// row may be cut to the height of another.
TEST_F(TreeViewTest, EachRowIsAsTallAsItsCaptionNeeds) {
    const std::vector<kt::TreeNode> nodes = {tree->AddChild(nullptr, "Почта", 1),
                                             tree->AddChild(nullptr, "漢字テスト", 2),
                                             tree->AddChild(nullptr, "مرحبا", 3)};
    QCoreApplication::processEvents();
    // The nodes are all top-level and have no children, so a node's index in the vector is also
    // its row in the view.
    for (int row = 0; row < static_cast<int>(nodes.size()); ++row) {
        EXPECT_GE(tree->NodeRect(nodes[static_cast<std::size_t>(row)]).height(),
                  tree->sizeHintForRow(row))
            << "row " << row;
    }
}

TEST_F(TreeViewTest, SelectionStaysVisibleWithoutFocus) {
    const QPalette palette = tree->palette();
    // Qt draws a selection with the inactive colours when its window is not active; equal colours
    // keep the selected row as visible as before.
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);
}

// Section names far longer than the tree shows, of a script of two bytes a character.
std::string LongCaption(std::size_t bytes) {
    // Adds whole phrases of 33 bytes until the size is reached, so the result can be up to 32
    // bytes longer than asked and never ends inside a character.
    std::string caption;
    while (caption.size() < bytes)
        caption += "Раздел номер один ";
    return caption;
}

// Drawn as its start is: elided at the tree's edge, the same pixels.
TEST_F(TreeViewTest, ALongCaptionLooksAsItsStart) {
    const std::string caption = LongCaption(1 << 20);
    kt::TreeNode whole = tree->AddChild(nullptr, caption, 1);
    // The cut falls between characters: 3000 bytes are 90 phrases and 30 bytes, which end after a
    // complete two-byte letter. That leaves over 1600 characters, far more than the 300-pixel
    // window can show.
    kt::TreeNode start = tree->AddChild(nullptr, caption.substr(0, 3000), 2);
    tree->AddChild(nullptr, "last", 3);
    // A current or selected row would be drawn differently from the other, and the images could
    // not match.
    tree->setCurrentIndex(QModelIndex());
    QCoreApplication::processEvents();
    const QRect wholeRect = tree->NodeRect(whole);
    const QRect startRect = tree->NodeRect(start);
    // Images of different sizes never compare equal, so the sizes are checked first to tell a
    // layout difference from a drawing one.
    ASSERT_EQ(wholeRect.size(), startRect.size());
    EXPECT_EQ(tree->viewport()->grab(wholeRect).toImage(),
              tree->viewport()->grab(startRect).toImage());
}

TEST_F(TreeViewTest, TheToolTipOfALongCaptionFitsTheScreen) {
    const std::string caption = LongCaption(1 << 20);
    kt::TreeNode node = tree->AddChild(nullptr, caption, 1);
    QCoreApplication::processEvents();
    // The event needs the same point twice, in viewport and in screen coordinates, and goes to the
    // viewport because that is where the rows are drawn.
    const QPoint at = tree->NodeRect(node).center();
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &help);
    QLabel* tip = nullptr;
    ASSERT_TRUE(kt_test::WaitFor([&] {
        // Qt shows tool tips in a top-level label of a private class, so it can be found only by
        // its class name among the application's windows.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = qobject_cast<QLabel*>(widget);
        }
        return tip != nullptr;
    }));
    // Compares the first 100 characters alone, so the tip may shorten the rest of the caption.
    EXPECT_TRUE(tip->text().startsWith(QString::fromUtf8(caption.substr(0, 3000)).left(100)));
    EXPECT_LE(tip->width(), tree->screen()->availableGeometry().width());
    // The tip belongs to the application and not to the fixture's window, so it is hidden here
    // explicitly.
    QToolTip::hideText();
}

// The line edit's default limit of 32767 characters would cut a longer name on any commit.
TEST_F(TreeViewTest, TheCaptionEditorKeepsALongNameWhole) {
    // Comes to 3031 phrases of 18 characters, 54558 in all and well over that limit, followed by
    // one byte that is not UTF-8.
    const std::string caption = LongCaption(100000) + "\xff";
    kt::TreeNode node = tree->AddChild(nullptr, caption, 1);
    QLineEdit* editor = StartEditing(node);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString::fromUtf8(caption));
    // Accepts the edit with nothing typed. The text shown in the editor has a replacement
    // character at its end, so storing it would change the last byte; an unchanged text must leave
    // the caption's bytes alone.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].cancel);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 100 kB each.
    EXPECT_TRUE(tree->Text(node) == caption);
}

}  // namespace
