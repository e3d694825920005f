/*
 * Answers the modal password dialog from inside its own event loop, with key events sent to its
 * fields. Each zero-delay timer gives one answer and queues the next only while the dialog stays
 * open. The queued calls share one script, and destroying the context object cancels them; the log
 * must live as long as that context.
 */
#include "tests/mainwindow/password_typist.h"

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTimer>
#include <memory>

#include "dialogs/password_dialog.h"

namespace {

void TypeText(QLineEdit* edit, const std::string& text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);  // the new text replaces the old
    if (text.empty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
        return;
    }
    // One character at a time: QTest::keyClicks cannot type non-Latin-1 text.
    for (const QChar ch : QString::fromStdString(text)) {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

struct Script {
    std::vector<PasswordAnswer> answers;
    std::size_t next = 0;
    PasswordTypistLog* log = nullptr;
};

void AnswerOnce(QObject* context, std::shared_ptr<Script> script) {
    auto* dialog = dynamic_cast<TForm2*>(QApplication::activeModalWidget());
    if (dialog == nullptr)
        return;  // no password was asked for
    // next is 0 only on the first pass, so retries in the same dialog are not counted again. With
    // a wrong and then a right password, dialogsShown ends at 1 and answersGiven at 2.
    if (script->next == 0 && script->log != nullptr)
        ++script->log->dialogsShown;

    if (script->next >= script->answers.size()) {
        if (script->log != nullptr)
            script->log->ranOutOfAnswers = true;
        // Without this Escape the dialog would wait for input forever and hang the test.
        QTest::keyClick(dialog->Edit1, Qt::Key_Escape);
        return;
    }
    const PasswordAnswer answer = script->answers[script->next++];
    if (script->log != nullptr)
        ++script->log->answersGiven;
    if (answer.cancel) {
        QTest::keyClick(dialog->Edit1, Qt::Key_Escape);
        return;
    }
    TypeText(dialog->Edit1, answer.text);
    // Edit2 is null when the dialog has no repeat field. An empty repeat means the same text
    // again, so a mismatch needs a non-empty one.
    if (dialog->Edit2 != nullptr)
        TypeText(dialog->Edit2, answer.repeat.empty() ? answer.text : answer.repeat);
    QTest::keyClick(dialog->Edit1, Qt::Key_Return);
    if (dialog->isVisible()) {
        QTimer::singleShot(0, context, [context, script] { AnswerOnce(context, script); });
    }
}

}  // namespace

void AnswerPasswordDialog(QObject* context, std::vector<PasswordAnswer> answers,
                          PasswordTypistLog* log) {
    auto script = std::make_shared<Script>(Script{std::move(answers), 0, log});
    QTimer::singleShot(0, context, [context, script] { AnswerOnce(context, script); });
}
