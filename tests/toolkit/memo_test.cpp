#include "toolkit/memo.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <string>

#include "gui_helpers.h"

namespace {

class MemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        memo = new kt::Memo(&window);
        other = new QLineEdit(&window);
        layout->addWidget(memo);
        layout->addWidget(other);
        memo->OnEditingDone.attach([this] { ++done; });
        kt_test::ShowActive(window);
    }

    QWidget window;
    kt::Memo* memo = nullptr;
    QLineEdit* other = nullptr;
    int done = 0;
};

TEST_F(MemoTest, UneditedTextComesBackAsItsBytes) {
    for (const std::string& text : {std::string("a\r\nb"), std::string("lone\nbreaks\rhere\n"),
                                    std::string("bad \xff\xfe bytes"), std::string()}) {
        memo->SetText(text);
        EXPECT_EQ(memo->Text(), text);
    }
}

TEST_F(MemoTest, EditedTextJoinsLinesWithCrLf) {
    memo->SetText("first\nsecond");
    memo->setFocus(Qt::OtherFocusReason);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "third");
    EXPECT_EQ(memo->Text(), "first\r\nsecond\r\nthird");
}

TEST_F(MemoTest, LeavingTheMemoRaisesEditingDoneChangedOrNot) {
    memo->setFocus(Qt::MouseFocusReason);
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(MemoTest, TabLeavesTheMemoInsteadOfBeingTyped) {
    memo->SetText("text");
    memo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_FALSE(memo->hasFocus());
    EXPECT_EQ(memo->Text(), "text");
    EXPECT_EQ(done, 1);
}

}  // namespace
