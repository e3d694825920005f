/*
 * Tests the toolkit's application layer: exceptions leaving event handlers, scripted and real
 * message boxes, termination signals, the clipboard and the open dialog. The dialog scripts hold
 * state shared between tests, so tests reset what they use. Those that need a real QMessageBox
 * disable the script, let a timer inspect or answer the box, and enable the script again. The
 * signal test changes the application's own state as well and has to undo that before it ends.
 */
#include "toolkit/application.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/support/gui_helpers.h"
#include "toolkit/clipboard.h"
#include "toolkit/event.h"
#include "toolkit/guard.h"
#include "toolkit/image_list.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"
#include "toolkit/run_state.h"
#include "toolkit/standard_button.h"
#include "toolkit/tool_button.h"

namespace {

// Resets on both sides, because tests outside this fixture use the same script and could leave
// boxes or answers behind.
class ErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override { kt::MessageBoxScript::Reset(); }
    void TearDown() override { kt::MessageBoxScript::Reset(); }
};

TEST_F(ErrorBoxTest, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
    kt::Event<int> event;
    int ranAfter = 0;
    event.Attach([](int) { throw std::runtime_error("Файл не найден"); });
    // The call has to return normally although the handler throws; ranAfter is reached only then.
    event(1);
    ++ranAfter;
    // An ASSERT, since going on with an empty list would index past its end.
    ASSERT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 1u);
    const kt::MessageBoxScript::Shown& box = kt::MessageBoxScript::ShownBoxes()[0];
    EXPECT_EQ(box.caption, QStringLiteral("Kelvane"));
    EXPECT_EQ(box.text, QStringLiteral("Файл не найден"));
    EXPECT_EQ(box.icon, kt::MsgIcon::kError);
    EXPECT_EQ(box.buttons, kt::MsgButtons::kOk);
    EXPECT_EQ(ranAfter, 1);
}

TEST_F(ErrorBoxTest, AClickHandlerThatThrowsLeavesTheButtonWorking) {
    kt::ImageList images;
    QWidget window;
    auto* button = new kt::ToolButton(&window, QStringLiteral("hint"), images, 0);
    int clicks = 0;
    button->OnClick.Attach([&] {
        if (++clicks == 1)
            throw 42;
    });
    kt_test::ShowActive(window);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxScript::ShownBoxes()[0].caption, QStringLiteral("Kelvane"));
}

TEST_F(ErrorBoxTest, AHandlerMayDetachItself) {
    kt::Event<> event;
    int runs = 0;
    event.Attach([&] {
        ++runs;
        // Detach happens while the handler is still running. The second call then finds nothing
        // attached, so runs stays at 1.
        event.Detach();
    });
    event();
    event();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(event.Attached());
}

TEST_F(ErrorBoxTest, ScriptedBoxesAnswerFromTheQueueThenWithTheDefault) {
    // One answer serves three boxes: the first takes mrYes, then the empty queue makes a yes/no
    // box answer mrNo and an OK box mrOK.
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    bool ranWhileShown = false;
    // The hook runs before MessageBox returns, which lets a test act while a box counts as open.
    kt::MessageBoxScript::OnNextBox([&] { ranWhileShown = true; });
    EXPECT_EQ(kt::MessageBox(nullptr, "q", "t", kt::MsgIcon::kConfirmation, kt::MsgButtons::kYesNo),
              kt::mrYes);
    EXPECT_TRUE(ranWhileShown);
    EXPECT_EQ(kt::MessageBox(nullptr, "q", "t", kt::MsgIcon::kConfirmation, kt::MsgButtons::kYesNo),
              kt::mrNo);
    EXPECT_EQ(kt::MessageBox(nullptr, "i", "t", kt::MsgIcon::kInformation, kt::MsgButtons::kOk),
              kt::mrOK);
    EXPECT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 3u);
}

TEST_F(ErrorBoxTest, AScriptedBoxOfItsOwnButtonsIsRecordedWhole) {
    // The last two values are the results for Enter and for Esc, in that order. An empty caption
    // leaves the button its standard text.
    const kt::MessageBoxContent content{
        QStringLiteral("Вопрос"),
        QStringLiteral("Текст"),
        QStringLiteral("Подробности"),
        kt::MsgIcon::kWarning,
        {{kt::mrYes, QStringLiteral("Сохранить")}, {kt::mrCancel, QString()}},
        kt::mrCancel,
        kt::mrCancel};
    EXPECT_EQ(kt::MessageBox(nullptr, content), kt::mrCancel) << "unanswered: the escape answer";
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    EXPECT_EQ(kt::MessageBox(nullptr, content), kt::mrYes);
    ASSERT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 2u);
    const kt::MessageBoxScript::Shown& box = kt::MessageBoxScript::ShownBoxes()[0];
    EXPECT_EQ(box.buttons, kt::MsgButtons::kCustom);
    EXPECT_EQ(box.informativeText, QStringLiteral("Подробности"));
    ASSERT_EQ(box.choices.size(), 2u);
    EXPECT_EQ(box.choices[0].text, QStringLiteral("Сохранить"));
    EXPECT_EQ(box.defaultResult, kt::mrCancel);
}

// The real box, answered from the keyboard: Enter presses the default button, Esc the escape
// button, and buttons of their own carry their captions.
TEST(RealMessageBoxTest, EnterAndEscGiveTheDefaultAndEscapeButtons) {
    // The test program's main enables the script for the whole run, so a real box appears only
    // after this.
    kt::MessageBoxScript::Disable();
    struct Case {
        int key;
        kt::ModalResult expected;
    };
    for (const Case& c : {Case{Qt::Key_Return, kt::mrNo}, Case{Qt::Key_Escape, kt::mrCancel}}) {
        QString captions;
        QString informative;
        // MessageBox blocks until it is answered, so the timer is set first and fires inside the
        // box's own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons())
                captions += button->text() + QLatin1Char('|');
            informative = box->informativeText();
            QTest::keyClick(box, static_cast<Qt::Key>(c.key));
        });
        const kt::ModalResult answer =
            kt::MessageBox(nullptr, {QStringLiteral("Вопрос"),
                                     QStringLiteral("Текст"),
                                     QStringLiteral("Имя"),
                                     kt::MsgIcon::kConfirmation,
                                     {{kt::mrYes, QString()},
                                      {kt::mrNo, QString()},
                                      {kt::mrCancel, QStringLiteral("Вернуться")}},
                                     kt::mrNo,
                                     kt::mrCancel});
        EXPECT_EQ(answer, c.expected) << c.key;
        // Looks for parts of the joined captions, because the order of buttons depends on the
        // platform and a caption may carry a "&" shortcut mark.
        EXPECT_TRUE(captions.contains(QStringLiteral("Вернуться"))) << captions.toStdString();
        EXPECT_TRUE(captions.contains(QStringLiteral("Нет"))) << captions.toStdString();
        EXPECT_EQ(informative, QStringLiteral("Имя"));
    }
    kt::MessageBoxScript::Enable();
}

// What a real box showed, and its size once shown.
struct ShownBox {
    QString text;
    QString detailedText;
    QSize size;
};

// Runs show, which must open one real box with an OK button and block until it closes. The timer
// set beforehand reads the box and presses OK.
ShownBox ShowRealBox(const std::function<void()>& show) {
    ShownBox shown;
    kt::MessageBoxScript::Disable();
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Copied while the box is open, as it may be gone once show returns.
        shown = {box->text(), box->detailedText(), box->size()};
        box->button(QMessageBox::Ok)->click();
    });
    show();
    kt::MessageBoxScript::Enable();
    return shown;
}

// A path of a megabyte, in a box of its own and in the standard error box: the box fits the
// screen, the path keeps its start and its end, the whole text is in the details. A short
// text is shown exactly as given.
TEST(RealMessageBoxTest, ALongPathLosesItsMiddleToFitTheScreen) {
    QString path = QStringLiteral("/home/user/");
    // Lengths are in UTF-16 units: from 11, each pass adds 8, so 131071 passes give 1048579, the
    // first length not below 1048576. In UTF-8 the path takes nearly twice that.
    while (path.size() < (1 << 20))
        path += QStringLiteral("каталог/");
    path += QStringLiteral("база.kvd");
    const QString text =
        QStringLiteral("Не удалось открыть файл «") + path + QStringLiteral("»: нет доступа");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The second way sends the text through an exception's UTF-8 message, so the error box must
    // shorten it just as a direct call does.
    const std::function<void()> shows[] = {
        [&] { kt::MessageBox(nullptr, "Kelvane", text, kt::MsgIcon::kError, kt::MsgButtons::kOk); },
        [&] { kt::Guarded([&] { throw std::runtime_error(text.toStdString()); }); },
    };
    for (const auto& show : shows) {
        const ShownBox box = ShowRealBox(show);
        EXPECT_LE(box.size.width(), screen.width());
        EXPECT_LE(box.size.height(), screen.height());
        EXPECT_TRUE(
            box.text.startsWith(QStringLiteral("Не удалось открыть файл «/home/user/каталог/")))
            << box.text.left(80).toStdString();
        EXPECT_TRUE(box.text.endsWith(QStringLiteral("каталог/база.kvd»: нет доступа")))
            << box.text.right(80).toStdString();
        // U+2026 is the ellipsis that stands where the middle was cut.
        EXPECT_TRUE(box.text.contains(QChar(0x2026)));
        EXPECT_EQ(box.detailedText, text);
    }
    const QString shortText = QStringLiteral("Не удалось открыть файл «/home/user/база.kvd»");
    const ShownBox box = ShowRealBox([&] {
        kt::MessageBox(nullptr, "Kelvane", shortText, kt::MsgIcon::kError, kt::MsgButtons::kOk);
    });
    EXPECT_EQ(box.text, shortText);
    // Nothing was cut, so there is no full text to offer in the details.
    EXPECT_TRUE(box.detailedText.isEmpty());
}

TEST(ApplicationTest, TitleAndRussianStandardButtons) {
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Kelvane"));
    EXPECT_EQ(kt::StandardButtonText(kt::StdButton::kOk), QStringLiteral("OK"));
    EXPECT_EQ(kt::StandardButtonText(kt::StdButton::kCancel), QStringLiteral("Отмена"));
    // Qt looks up its own standard button captions in this context, so this checks that its
    // Russian translation is loaded too; "&" marks the shortcut letter.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Да"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&Нет"));
}

TEST(ApplicationTest, TerminationSignalsRequestTheEndOnceOnTheEventLoop) {
    // The cast relies on main having created a kt::Application as the program's single application
    // object.
    auto* app = static_cast<kt::Application*>(QCoreApplication::instance());
    int requests = 0;
    app->SetEndRequestHandler([&] { ++requests; });
    std::raise(SIGTERM);
    // raise returns only after the signal handler has run, so a count of zero shows that the
    // request was deferred.
    EXPECT_EQ(requests, 0) << "runs on the event loop, not in the signal handler";
    EXPECT_TRUE(kt_test::WaitFor([&] { return requests == 1; }));
    std::raise(SIGHUP);
    std::raise(SIGINT);
    // These passes give a second request the chance to arrive; the count staying at 1 shows that
    // later signals add none.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(app->EndRequested());

    // Nobody is there to answer now: a real box returns at once, an error goes to stderr.
    EXPECT_TRUE(kt::Unattended());
    kt::MessageBoxScript::Disable();
    EXPECT_EQ(kt::MessageBox(nullptr, QStringLiteral("Вопрос"), QStringLiteral("Текст"),
                             kt::MsgIcon::kConfirmation, kt::MsgButtons::kYesNo),
              kt::mrNo);
    kt::MessageBoxScript::Enable();
    kt::MessageBoxScript::Reset();
    // The script is enabled and empty again here, so a box would be recorded; the empty list shows
    // that none was asked for.
    kt::ShowException(std::runtime_error("на stderr"));
    EXPECT_TRUE(kt::MessageBoxScript::ShownBoxes().empty());

    // The handler refers to the local requests, so it must be gone before the test returns.
    app->SetEndRequestHandler(nullptr);
    // Left on, this would make the real boxes of later tests return unanswered.
    kt::SetUnattended(false);
    // The ended loops stay ended until the application's own loop runs once more.
    QTimer::singleShot(0, app, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST(ClipboardTest, SecretTextCarriesThePasswordManagerHint) {
    // The control character checks that the text reaches the clipboard unaltered.
    kt::SetClipboardSecretText("пароль \x01");
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), QString::fromUtf8("пароль \x01"));
    // Clipboard managers that honour this type keep the text out of their history.
    EXPECT_EQ(mime->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
}

TEST(OpenDialogTest, ScriptedAnswersAreReturnedInTurn) {
    kt::OpenDialogScript::Reset();
    kt::OpenDialogScript::QueueAnswer(std::string("/tmp/новый.kvd"));
    kt::OpenDialog dialog;
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName(), "/tmp/новый.kvd");
    // With the queue empty the dialog reports a cancel, yet it still counts as shown, hence 2
    // below.
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(kt::OpenDialogScript::ShownCount(), 2);
    kt::OpenDialogScript::Reset();
}

}  // namespace
