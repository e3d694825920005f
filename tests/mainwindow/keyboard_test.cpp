// Keyboard use of the main window: the Tab order, the tool buttons reached by Tab with their
// hints, Tab leaving every editor, and the edit menu's shortcuts on every editor.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <map>
#include <string>
#include <vector>

#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using session::Describe;
using session::Node;

class KeyboardTest : public MainWindowFixture {
protected:
    kt::TreeView* Tree() { return form->TreeView1; }
    kt::StringGrid* Grid() { return form->StringGrid1; }

    // The focused control by its name on the form, so that a wrong stop reads plainly.
    std::string FocusName() {
        const std::map<QWidget*, std::string> names = {
            {Tree(), "TreeView1"},
            {form->PageControl1->tabBar(), "tab bar"},
            {Grid(), "StringGrid1"},
            {form->Memo1, "Memo1"},
            {form->ToolButton1, "ToolButton1"},
            {form->ToolButton2, "ToolButton2"},
            {form->ToolButton8, "ToolButton8"},
            {form->ToolButton9, "ToolButton9"},
            {form->ToolButton4, "ToolButton4"},
            {form->ToolButton10, "ToolButton10"},
            {form->ToolButton5, "ToolButton5"},
            {form->ToolButton7, "ToolButton7"},
            {form->ToolButton6, "ToolButton6"},
        };
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr)
            return "nothing";
        const auto found = names.find(focused);
        return found != names.end() ? found->second : focused->metaObject()->className();
    }

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        session::Settle();
    }

    // The stops Tab (or Shift+Tab) makes, one per press.
    std::vector<std::string> Stops(int presses, Qt::KeyboardModifiers modifiers) {
        std::vector<std::string> stops;
        for (int i = 0; i < presses; ++i) {
            Press(Qt::Key_Tab, modifiers);
            stops.push_back(FocusName());
        }
        return stops;
    }
};

TEST_F(KeyboardTest, TreeFirstThenTabsPageToolBarsAndRound) {
    StartWith(SampleCards());
    EXPECT_EQ(FocusName(), "TreeView1");
    session::ClickNode(Tree(), Node(Tree(), 0));

    // The add button is disabled in view mode and skipped.
    const std::vector<std::string> forward = {
        "tab bar",     "StringGrid1", "ToolButton10", "ToolButton5", "ToolButton6", "ToolButton1",
        "ToolButton2", "ToolButton8", "ToolButton9",  "ToolButton4", "TreeView1"};
    EXPECT_EQ(Stops(static_cast<int>(forward.size()), Qt::NoModifier), forward);

    std::vector<std::string> backward(forward.rbegin() + 1, forward.rend());
    backward.push_back("TreeView1");
    EXPECT_EQ(Stops(static_cast<int>(backward.size()), Qt::ShiftModifier), backward);
    EXPECT_TRUE(kt::MessageBoxScript::ShownBoxes().empty());
    EXPECT_EQ(Describe(session.karts), Describe(SampleCards()));
}

TEST_F(KeyboardTest, NotesPageInTabOrderAndTabLeavesTheMemo) {
    StartWith(SampleCards());
    session::ClickNode(Tree(), Node(Tree(), 0));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Right);  // the tab bar shows the notes page
    ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);

    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusName(), "Memo1");
    session::Type(form->Memo1, "note");
    Press(Qt::Key_Tab);  // no tab character typed: the focus moves on, the notes are kept
    EXPECT_EQ(FocusName(), "ToolButton1");
    EXPECT_EQ(session.karts[0].notes, "note");
    EXPECT_EQ(form->Memo1->Text(), "note");

    Press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(), "Memo1");
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(), "tab bar");

    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusName(), "Memo1");
    Press(Qt::Key_Tab, Qt::ControlModifier);  // Ctrl+Tab: the other page
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
    EXPECT_NE(FocusName(), "Memo1");
    EXPECT_EQ(form->Memo1->Text(), "note");
}

TEST_F(KeyboardTest, TabGoesThroughCellEditorsAndLeavesAtTheEnds) {
    StartWith(SampleCards());
    session::ClickNode(Tree(), Node(Tree(), 0));
    session::Click(form->ToolButton5);  // edit mode

    // Name, Tab, value, as in a form; from the last cell on to the next control, not round
    // to the first cell.
    session::ClickCell(Grid(), 0, 2);
    Press(Qt::Key_F2);
    ASSERT_NE(session::FocusedEditor(), nullptr);
    session::Type(Grid(), "a");
    Press(Qt::Key_Tab);
    ASSERT_NE(session::FocusedEditor(), nullptr);
    EXPECT_EQ(Grid()->Col(), 1);
    EXPECT_EQ(Grid()->Row(), 2);
    EXPECT_EQ(session.karts[0].entries[1].name, "a");
    session::Type(Grid(), "b");
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "ToolButton10");
    EXPECT_FALSE(Grid()->Editing());
    EXPECT_EQ(session.karts[0].entries[1].value, "b");

    session::ClickCell(Grid(), 0, 1);
    Press(Qt::Key_F2);
    session::Type(Grid(), "c");
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(), "tab bar");
    EXPECT_EQ(session.karts[0].entries[0].name, "c");
    EXPECT_EQ(Describe(session.karts[0].entries[1]), Describe(tzapkart{"a", "b", 1}));
}

TEST_F(KeyboardTest, TabLeavesTheCaptionEditorWithTheEditKept) {
    StartWith(SampleCards());
    session::ClickNode(Tree(), Node(Tree(), 1));
    Press(Qt::Key_F2);
    ASSERT_NE(session::FocusedEditor(), nullptr);
    session::Type(Tree(), "z");
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "tab bar");
    EXPECT_EQ(session.karts[2].name, "z");
    EXPECT_EQ(Tree()->Selected(), Node(Tree(), 1));  // no other node taken into editing
}

TEST_F(KeyboardTest, ToolButtonReachedByTabShowsItsHintAndClicksWithSpace) {
    StartWith(SampleCards());
    // Nothing selected: Tab passes over the grid, which could show nothing.
    EXPECT_EQ(Stops(4, Qt::NoModifier),
              (std::vector<std::string>{"tab bar", "ToolButton1", "ToolButton2", "ToolButton8"}));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(),
              "Удаление ветки (Del)\nнельзя удалить ветку, у которой есть зависимые ветки");

    Press(Qt::Key_Tab, Qt::ShiftModifier);
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(FocusName(), "ToolButton1");
    EXPECT_EQ(QToolTip::text(), "Добавить раздел (Ins)");
    Press(Qt::Key_Space);
    EXPECT_EQ(session.karts.size(), SampleCards().size() + 1);
    EXPECT_EQ(form->StatusBar1->PanelText(0), "*");
    EXPECT_EQ(FocusName(), "ToolButton1");
}

// ---- Copy from the keyboard ----

struct CopyKeyCase {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool copies;
};

// In view mode Ctrl+C and Enter copy the current row's value as a double click does and say
// so in the status bar, the focus staying in the grid; Ctrl+Enter is no copy key.
TEST_F(KeyboardTest, CtrlCAndEnterCopyTheCurrentValueInViewMode) {
    const CopyKeyCase cases[] = {
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, true},
        {"Enter", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, false},
    };
    StartWith(SampleCards());
    session::ClickNode(Tree(), Node(Tree(), 0));  // "логин" ivan, then "пароль" qwerty, hidden
    for (const CopyKeyCase& c : cases) {
        for (const int row : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + " on row " + std::to_string(row));
            QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
            form->StatusBar1->ShowMessage(QString(), 0);
            session::ClickCell(Grid(), 0, row);
            Press(c.key, c.modifiers);
            EXPECT_EQ(FocusName(), "StringGrid1");
            if (!c.copies) {
                EXPECT_EQ(QGuiApplication::clipboard()->text(), "clip");
                // Ctrl+Enter is the key that opens a link; it may say why it opened none.
                EXPECT_FALSE(form->StatusBar1->Message().startsWith("Скопировано"));
                continue;
            }
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->text(), row == 1 ? "ivan" : "qwerty");
            EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
            EXPECT_EQ(form->StatusBar1->Message(),
                      row == 1 ? "Скопировано" : "Скопировано; будет убрано из буфера через 30 с");
            EXPECT_EQ(form->clipboardWiper.Armed(), row == 2);
        }
    }
    EXPECT_EQ(form->StatusBar1->PanelText(0), "");

    // Edit mode without an open editor: the keys copy nothing.
    session::Click(form->ToolButton5);
    session::ClickCell(Grid(), 1, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    Press(Qt::Key_C, Qt::ControlModifier);
    Press(Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "clip");
    EXPECT_EQ(Describe(session.karts), Describe(SampleCards()));
}

// ---- The edit menu on every editor ----

enum class Command { kSelectAll, kCut, kCopy, kPaste, kUndo, kDelete, kHome };

struct EditStep {
    std::vector<Command> commands;
    const char* text;       // the editor's text afterwards
    const char* clipboard;  // the clipboard's text afterwards, nullptr: not looked at
    const char* menuText;   // the text when the commands came from the menu, nullptr: as text
};

// Starts from "alpha" typed into the editor.
const std::vector<EditStep> kEditSteps = {
    {{Command::kSelectAll, Command::kCut}, "", "alpha", nullptr},
    {{Command::kPaste}, "alpha", "alpha", nullptr},
    {{Command::kPaste}, "alphaalpha", nullptr, nullptr},
    {{Command::kUndo}, "alpha", nullptr, nullptr},
    {{Command::kSelectAll, Command::kCopy}, "alpha", "alpha", nullptr},
    {{Command::kSelectAll, Command::kDelete}, "", "alpha", nullptr},
    {{Command::kUndo}, "alpha", nullptr, nullptr},
    // Del without a selection: the key deletes a letter in the editor itself, the menu item
    // deletes only a selection.
    {{Command::kHome, Command::kDelete}, "lpha", nullptr, "alpha"},
};

enum class Editor { kTreeCaption, kGridCell, kMemo };
enum class Path { kShortcut, kMenu };

struct EditCase {
    Editor editor;
    Path path;
};

std::string CaseName(const ::testing::TestParamInfo<EditCase>& info) {
    const char* editor = info.param.editor == Editor::kTreeCaption ? "TreeCaption"
                         : info.param.editor == Editor::kGridCell  ? "GridCell"
                                                                   : "Memo";
    return std::string(editor) + (info.param.path == Path::kShortcut ? "Shortcut" : "Menu");
}

class EditMenuTest : public KeyboardTest, public ::testing::WithParamInterface<EditCase> {
protected:
    // Opens the editor with its text selected; it then holds "alpha" typed by the user.
    void OpenEditor() {
        switch (GetParam().editor) {
            case Editor::kTreeCaption:
                session::ClickNode(Tree(), Node(Tree(), 1));
                Press(Qt::Key_F2);
                break;
            case Editor::kGridCell:
                session::ClickNode(Tree(), Node(Tree(), 1));
                session::Click(form->ToolButton5);
                session::ClickCell(Grid(), 1, 1);
                Press(Qt::Key_F2);
                break;
            case Editor::kMemo:
                session::ClickNode(Tree(), Node(Tree(), 1));
                form->PageControl1->setCurrentIndex(1);
                form->Memo1->setFocus();
                break;
        }
        if (auto* line = qobject_cast<QLineEdit*>(session::FocusedEditor()))
            line->selectAll();
        if (GetParam().editor == Editor::kMemo)
            form->Memo1->selectAll();
        session::Type(form.get(), "alpha");
    }

    QString EditorText() {
        if (GetParam().editor == Editor::kMemo)
            return form->Memo1->toPlainText();
        auto* line = qobject_cast<QLineEdit*>(session::FocusedEditor());
        return line ? line->text() : QStringLiteral("<editor closed>");
    }

    // Where the edit lands once the editor is left.
    std::string EditedField() {
        tkart& card = session.karts[2];
        switch (GetParam().editor) {
            case Editor::kTreeCaption:
                return card.name;
            case Editor::kGridCell:
                return card.entries[0].value;
            case Editor::kMemo:
                return card.notes;
        }
        return {};
    }

    void Run(Command command) {
        if (command == Command::kHome) {
            Press(Qt::Key_Home);
            return;
        }
        if (GetParam().path == Path::kMenu) {
            Action(command)->trigger();
            session::Settle();
            return;
        }
        switch (command) {
            case Command::kSelectAll:
                return Press(Qt::Key_A, Qt::ControlModifier);
            case Command::kCut:
                return Press(Qt::Key_X, Qt::ControlModifier);
            case Command::kCopy:
                return Press(Qt::Key_C, Qt::ControlModifier);
            case Command::kPaste:
                return Press(Qt::Key_V, Qt::ControlModifier);
            case Command::kUndo:
                return Press(Qt::Key_Z, Qt::ControlModifier);
            case Command::kDelete:
                return Press(Qt::Key_Delete);
            case Command::kHome:
                return;
        }
    }

    QAction* Action(Command command) {
        kt::EditActions& actions = *form->ActionList1;
        switch (command) {
            case Command::kSelectAll:
                return actions.EditSelectAll1;
            case Command::kCut:
                return actions.EditCut1;
            case Command::kCopy:
                return actions.EditCopy1;
            case Command::kPaste:
                return actions.EditPaste1;
            case Command::kUndo:
                return actions.EditUndo1;
            case Command::kDelete:
            case Command::kHome:
                break;
        }
        return actions.EditDelete1;
    }
};

TEST_P(EditMenuTest, EditsTheFocusedEditor) {
    StartWith(SampleCards());
    QGuiApplication::clipboard()->clear();
    OpenEditor();
    ASSERT_EQ(EditorText(), "alpha");
    QWidget* editor = QApplication::focusWidget();

    for (std::size_t i = 0; i < kEditSteps.size(); ++i) {
        const EditStep& step = kEditSteps[i];
        for (Command command : step.commands)
            Run(command);
        ASSERT_EQ(QApplication::focusWidget(), editor) << "step " << i;
        const bool menu = GetParam().path == Path::kMenu && step.menuText != nullptr;
        EXPECT_EQ(EditorText(), QString::fromUtf8(menu ? step.menuText : step.text))
            << "step " << i;
        if (step.clipboard != nullptr) {
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(step.clipboard))
                << "step " << i;
        }
    }

    Press(Qt::Key_Tab);
    EXPECT_EQ(EditedField(), GetParam().path == Path::kMenu ? "alpha" : "lpha");
    EXPECT_EQ(session.karts.size(), SampleCards().size());
    EXPECT_TRUE(kt::MessageBoxScript::ShownBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryEditor, EditMenuTest,
                         ::testing::Values(EditCase{Editor::kTreeCaption, Path::kShortcut},
                                           EditCase{Editor::kTreeCaption, Path::kMenu},
                                           EditCase{Editor::kGridCell, Path::kShortcut},
                                           EditCase{Editor::kGridCell, Path::kMenu},
                                           EditCase{Editor::kMemo, Path::kShortcut},
                                           EditCase{Editor::kMemo, Path::kMenu}),
                         CaseName);

// ---- Del and the other edit keys outside editors ----
// In the tree Del asks to delete the section (declined here); in the grid it deletes the
// current entry, which Ctrl+Z brings back: either way nothing is lost.

struct NoEditorCase {
    const char* where;
    bool editMode;
    int cellRow;    // 0: the tree keeps the focus; else a click on the value cell of this row
    int questions;  // delete questions asked (Del in the tree asks; it is declined here)
};

class EditKeysWithoutEditorTest : public KeyboardTest,
                                  public ::testing::WithParamInterface<NoEditorCase> {};

TEST_P(EditKeysWithoutEditorTest, DeleteNothing) {
    StartWith(SampleCards());
    session::ClickNode(Tree(), Node(Tree(), 1));  // a section without subsections
    if (GetParam().editMode)
        session::Click(form->ToolButton5);
    if (GetParam().cellRow > 0)
        session::ClickCell(Grid(), 1, GetParam().cellRow);
    ASSERT_EQ(session::FocusedEditor(), nullptr);
    QWidget* focused = QApplication::focusWidget();
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));

    Press(Qt::Key_Delete);
    Press(Qt::Key_X, Qt::ControlModifier);
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_Delete);
    Press(Qt::Key_Z, Qt::ControlModifier);

    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(session::FocusedEditor(), nullptr);
    EXPECT_EQ(Describe(session.karts), Describe(SampleCards()));
    EXPECT_EQ(session::Shape(Tree()), "Почта+(Работа) Банк");
    EXPECT_EQ(Grid()->Cell(1, 1), "1234");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "clip");
    ASSERT_EQ(kt::MessageBoxScript::ShownBoxes().size(),
              static_cast<std::size_t>(GetParam().questions));
    for (const kt::MessageBoxScript::Shown& box : kt::MessageBoxScript::ShownBoxes())
        EXPECT_EQ(box.caption, "Подтверждение");
}

INSTANTIATE_TEST_SUITE_P(Focus, EditKeysWithoutEditorTest,
                         ::testing::Values(NoEditorCase{"Tree", false, 0, 2},
                                           NoEditorCase{"GridViewMode", false, 1, 0},
                                           NoEditorCase{"GridEditMode", true, 1, 0}),
                         [](const ::testing::TestParamInfo<NoEditorCase>& param) {
                             return std::string(param.param.where);
                         });

}  // namespace
