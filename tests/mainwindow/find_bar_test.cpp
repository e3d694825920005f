// The find bar on a window of its own: it needs a tree and the cards its nodes name, not the
// main window.
#include "mainwindow/find_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include "store/cards.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/tree_view.h"

namespace {

tkart Card(std::int32_t id, std::int32_t parent, std::string name, std::string notes = {}) {
    tkart card;
    card.id = id;
    card.parent = parent;
    card.name = std::move(name);
    card.notes = std::move(notes);
    return card;
}

class FindBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "банк" is in the notes of card 2 and the name of card 3 but nowhere in card 1, so a
        // search for it has two matches to go round.
        karts = {Card(1, 0, "Почта"), Card(2, 1, "Ящик", "ПИН банка"), Card(3, 0, "Банк")};
        tree = new kt::TreeView;
        window.setCentralWidget(tree);
        mail = tree->AddChild(nullptr, karts[0].name, 1);
        box = tree->AddChild(mail, karts[1].name, 2);
        bank = tree->AddChild(nullptr, karts[2].name, 3);
        bar = new FindBar(window, *tree, karts);
        window.show();
        window.activateWindow();
        // Without an active window QApplication::focusWidget() may be null, and Press sends its
        // keys there.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        tree->setFocus();
    }

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Goes to whatever holds the focus now, so the same helper drives the tree before Ctrl+F
        // and the find field after it.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        session::Settle();
    }

    // Declared before window and so destroyed after it: the cards outlive the window and the tree
    // it owns.
    Cards karts;
    QMainWindow window;
    kt::TreeView* tree = nullptr;
    FindBar* bar = nullptr;
    kt::TreeNode mail = nullptr;
    kt::TreeNode box = nullptr;
    kt::TreeNode bank = nullptr;
};

TEST_F(FindBarTest, FindsInTheTreeAndTheCardsItWasGiven) {
    EXPECT_FALSE(bar->isVisible());
    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), bar->findText);
    session::Type(bar->findText, QStringLiteral("БАНК"));
    EXPECT_EQ(tree->Selected(), box) << "the notes of the collapsed subsection";
    EXPECT_TRUE(tree->IsExpanded(mail));
    Press(Qt::Key_F3);
    EXPECT_EQ(tree->Selected(), bank);
    // With two matches, a step past the last in either direction lands on the other one.
    Press(Qt::Key_F3);
    EXPECT_EQ(tree->Selected(), box) << "round the end";
    Press(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(tree->Selected(), bank) << "back round the start";

    karts[0].name = "Старая почта";  // as an edit of the cards does
    // The tree's node still reads "Почта", so "старая" can be found only through the edited card.
    bar->CardsEdited();
    session::Settle();
    bar->findText->selectAll();
    // Clears the selected "БАНК" first, so that the field holds "старая" alone.
    Press(Qt::Key_Backspace);
    session::Type(bar->findText, QStringLiteral("старая"));
    EXPECT_EQ(tree->Selected(), mail);
    EXPECT_TRUE(bar->findResult->text().isEmpty());

    Press(Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), tree);
}

}  // namespace
