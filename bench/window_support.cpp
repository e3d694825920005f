/*
 * Runs benchmarks on a real main window with nobody at the keyboard. What start-up asks for is
 * laid out before the window is constructed: the settings file, a queued message-box answer and a
 * timer that fills in the password dialog. The benchmarks are then registered, run and summarised,
 * and the window is closed while the application and scratch directory still exist.
 */
#include "bench/window_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "bench/generate.h"
#include "bench/support.h"
#include "mainwindow/main_form.h"
#include "toolkit/application.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"

namespace kelvane::bench {

void WriteSettingsFile(const std::string& exeDir, const std::string& dbPath) {
    WriteFileBytes(exeDir + "nastr.kvs", dbPath + "\r\n240\r\n400\r\n160\r\n79\r\n79\r\n");
}

void AnswerNextPasswordDialog(const std::string& password) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, password] {
        QWidget* modal = QApplication::activeModalWidget();
        const QList<QLineEdit*> edits =
            modal ? modal->findChildren<QLineEdit*>() : QList<QLineEdit*>();
        if (edits.isEmpty())
            return;
        // Stopped before typing, so that a tick handled meanwhile cannot type the password again.
        // deleteLater, because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        // A new database's dialog asks for the password twice.
        for (QLineEdit* edit : edits) {
            if (!edit->isVisible())
                continue;
            edit->setFocus();
            QTest::keyClicks(edit, QString::fromStdString(password));
        }
        QTest::keyClick(edits.front(), Qt::Key_Return);
    });
    timer->start();
}

int RunOnMainWindow(int argc, char** argv, BenchWindow*& window, void (*registerAll)(),
                    void (*summary)(const RecordingReporter&)) {
    // The last argument 0 keeps a platform already set in the environment. Qt reads the variable
    // when the application is created, so this comes first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!InitializeBenchmarks(argc, argv))
        return 1;

    TempDir temp;  // outlives the window, which saves into it when destroyed
    kt::Application app(argc, argv);
    kt::MessageBoxScript::Enable();
    kt::OpenDialogScript::Enable();

    WriteSettingsFile(temp.Path(), temp.Path() + "new.kvd");
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);  // "Создать новую": a new, empty database
    // Declared after app, so an early return destroys the window before the application.
    BenchWindow made;
    window = &made;
    AnswerNextPasswordDialog(kBenchPassword);
    made.form = std::make_unique<TForm1>(made.session, temp.Path());
    if (!made.form->isEnabled()) {
        std::fprintf(stderr, "the main window stayed locked\n");
        return 1;
    }
    made.form->show();
    QCoreApplication::processEvents();

    // Registration waits until here because the callback may already use the window and its
    // session.
    registerAll();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summary(reporter);

    made.session.karts.clear();  // keep the save at exit small
    made.form->Destroy();
    made.form.reset();
    window = nullptr;
    benchmark::Shutdown();
    return 0;
}

}  // namespace kelvane::bench
