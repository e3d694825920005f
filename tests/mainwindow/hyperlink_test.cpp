// Hyperlink entries: Ctrl+Enter and Ctrl+click open an http, https or mailto value with the
// desktop's handler (recorded by the toolkit's seam instead); anything else is refused with
// a word in the status bar. A plain double click still copies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <string>
#include <vector>

#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/desktop_url.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using session::Node;

const QString kNotAddress = QStringLiteral("Не открыто: это не адрес http, https или mailto");
const QString kSchemeRefused =
    QStringLiteral("Не открыто: открываются только адреса http, https и mailto");
const QString kNoHost = QStringLiteral("Не открыто: в адресе нет имени сервера");
const QString kNoRecipient = QStringLiteral("Не открыто: в адресе нет получателя");
const QString kNotLink = QStringLiteral("Не открыто: запись не отмечена как гиперссылка");

class HyperlinkTest : public MainWindowFixture {
protected:
    // The record of opened addresses is reached through static calls and not held by the fixture,
    // so it is cleared here for each test to count from zero.
    void SetUp() override {
        MainWindowFixture::SetUp();
        kt::OpenUrlScript::Reset();
    }

    kt::StringGrid* Grid() { return form->StringGrid1; }
    QString Status() { return form->StatusBar1->Message(); }
    const std::vector<QUrl>& Opened() { return kt::OpenUrlScript::Opened(); }

    // Rows count from 1 here, as in the grid's own Row(). The click makes the row current and
    // gives the grid the focus before the key arrives.
    void CtrlEnterOn(int row) {
        session::ClickCell(Grid(), 0, row);
        QTest::keyClick(Grid(), Qt::Key_Return, Qt::ControlModifier);
        session::Settle();
    }
    void CtrlClick(int col, int row) {
        // The model counts rows from 0 and the callers from 1, so grid row 2 is model index 1.
        const QModelIndex index = Grid()->model()->index(row - 1, col);
        // A row scrolled out of sight has its rectangle outside the viewport, where the click
        // would miss it.
        Grid()->scrollTo(index);
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          Grid()->visualRect(index).center());
        session::Settle();
    }
};

// One entry value with its expected outcome: exactly one of opened and message is filled in, and
// the test takes its branch by whether opened is empty.
struct LinkCase {
    std::string value;
    QString opened;  // the address given to the desktop; empty: refused with message
    QString message;
};

// Puts all the values into one card as link entries and presses Ctrl+Enter on each in turn,
// checking both the record of opened addresses and the status bar.
TEST_F(HyperlinkTest, OnlyHttpHttpsAndMailtoAddressesAreOpened) {
    const std::vector<LinkCase> cases = {
        {"https://example.org/вход?a=1#b", "https://example.org/вход?a=1#b", {}},
        {"http://example.org", "http://example.org", {}},
        {"HTTPS://Example.ORG/", "https://example.org/", {}},
        {"  https://почта.рф  ", "https://почта.рф", {}},
        {"mailto:ivan@example.org", "mailto:ivan@example.org", {}},
        {"file:///etc/passwd", {}, kSchemeRefused},
        {"javascript:alert(1)", {}, kSchemeRefused},
        {"ftp://example.org", {}, kSchemeRefused},
        {"C:\\Windows\\system32\\cmd.exe", {}, kNotAddress},
        {"xdg-open /etc; rm -rf ~", {}, kNotAddress},
        {"example.org", {}, kNotAddress},  // a bare word: no scheme
        {"www.example.org/вход", "https://www.example.org/вход", {}},
        {" WWW.Example.org ", "https://www.example.org", {}},
        {"wwwexample.org", {}, kNotAddress},
        {"www.exa mple.org", {}, kNotAddress},
        {"", {}, kNotAddress},
        {"https://exa mple.org", {}, kNotAddress},
        {"https://example.org/\xFF", {}, kNotAddress},  // not UTF-8
        {"https://", {}, kNoHost},
        {"http:///etc/passwd", {}, kNoHost},
        {"mailto:", {}, kNoRecipient},
    };
    Cards karts(1);
    karts[0] = {0, 1, "Ссылки", {}, "", false};
    // Entries go in the order of cases, which is what lets the loop below find case i in grid row
    // i + 1.
    for (const LinkCase& c : cases)
        karts[0].entries.push_back({"адрес", c.value, 2});
    StartWith(karts);
    session::ClickNode(form->TreeView1, Node(form->TreeView1, 0));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].value);
        // The record grows through the whole loop, so each case is judged by the change in its
        // size: unchanged for a refusal, one more for an opening.
        const std::size_t openedBefore = Opened().size();
        CtrlEnterOn(static_cast<int>(i) + 1);
        if (cases[i].opened.isEmpty()) {
            EXPECT_EQ(Opened().size(), openedBefore);
            EXPECT_EQ(Status(), cases[i].message);
        } else {
            ASSERT_EQ(Opened().size(), openedBefore + 1);
            EXPECT_EQ(Opened().back(), QUrl(cases[i].opened));
            EXPECT_EQ(Status(), "");
        }
    }
    EXPECT_FALSE(session.modified);
}

// The three entries are a plain one, a link and a hidden link, in grid rows 1 to 3. The count of
// opened addresses runs through the test: it reaches 2 after both links and must stay there.
TEST_F(HyperlinkTest, CtrlClickOpensALinkAndDoubleClickStillCopies) {
    Cards karts;
    karts.push_back({0,
                     1,
                     "Почта",
                     {{"логин", "ivan", 0},
                      {"сайт", "https://example.org", 2},
                      {"скрытый", "https://secret.example.org/?token=42", 3}},
                     "",
                     false});
    StartWith(karts);
    session::ClickNode(form->TreeView1, Node(form->TreeView1, 0));
    EXPECT_TRUE(Grid()->toolTip().contains(QStringLiteral("Ctrl+Enter")));
    EXPECT_TRUE(Grid()->toolTip().contains(QStringLiteral("гиперссылк")));

    CtrlClick(1, 2);
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], QUrl("https://example.org"));
    EXPECT_EQ(Grid()->Row(), 2);
    // Grid row 2 is model row 1. In Qt's extended selection a Ctrl+click toggles what it hits, so
    // a selected row could have been deselected by it.
    EXPECT_TRUE(Grid()->selectionModel()->isRowSelected(1, {}));  // Ctrl took nothing away

    // A hidden link opens too, and the status bar never shows a value.
    CtrlClick(1, 3);
    ASSERT_EQ(Opened().size(), 2u);
    EXPECT_EQ(Opened()[1], QUrl("https://secret.example.org/?token=42"));
    // "secret" is part of the hidden link's host, so its absence shows that the address was not
    // echoed in the status bar.
    EXPECT_FALSE(Status().contains(QStringLiteral("secret")));

    CtrlClick(1, 1);  // no link: nothing opens, the click is the grid's
    // The same plain entry is tried with the mouse and then the keyboard. The count after both
    // covers the two of them, while the message is checked only after Ctrl+Enter.
    CtrlEnterOn(1);
    EXPECT_EQ(Opened().size(), 2u);
    EXPECT_EQ(Status(), kNotLink);

    // The same link that Ctrl+click opened above: without Ctrl its value goes to the clipboard and
    // the count stays at 2.
    session::DoubleClickCell(Grid(), 1, 2);
    EXPECT_EQ(QApplication::clipboard()->text(), "https://example.org");
    EXPECT_EQ(Opened().size(), 2u);

    // Edit mode edits links as text.
    session::Click(form->ToolButton5);
    session::ClickCell(Grid(), 1, 2);
    // Ctrl+Enter and then Ctrl+click on a row that opened before edit mode. The unchanged count
    // shows that neither opens it now.
    QTest::keyClick(Grid(), Qt::Key_Return, Qt::ControlModifier);
    CtrlClick(1, 2);
    EXPECT_EQ(Opened().size(), 2u);
}

}  // namespace
