// A run of the program for the lock's tests: its main window and main loop, as the program's
// entry sets them up (freed memory overwritten), in the directory of argument 1. Argument 2
// is the password backwards, so that the probe's arguments do not hold it. Once unlocked it
// selects the first section, copies the value of its first entry and shows the notes page,
// then prints "ready"; "locked" once the password dialog asks again, "destroyed" when the
// shut-down sequence runs, and "boxes N" at the end.
// Options:
//   --lock-by-key  presses Ctrl+L itself once ready
//   --edit         adds a section first, and is ready once the recovery file had time to
//                  take the cards
#include <QApplication>
#include <QObject>
#include <QString>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "dialogs/password_dialog.h"
#include "mainwindow/main_form.h"
#include "mainwindow/main_loop.h"
#include "store/freed_memory.h"
#include "store/session.h"
#include "store/wipe.h"
#include "tests/mainwindow/password_typist.h"
#include "toolkit/application.h"
#include "toolkit/message_box.h"
#include "toolkit/string_grid.h"
#include "toolkit/tool_button.h"
#include "toolkit/tree_view.h"

namespace {

void Say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

std::string Forwards(const char* backwards) {
    QString text = QString::fromUtf8(backwards);
    std::reverse(text.begin(), text.end());
    std::string bytes = text.toStdString();
    text.fill(QChar(0));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    kelvane::OverwriteFreedBlocks();
    if (argc < 3) {
        std::fputs("usage: lock_probe EXEDIR PASSWORD-BACKWARDS [--lock-by-key]\n", stderr);
        return 2;
    }
    const std::string exeDir = argv[1];
    bool lockByKey = false;
    bool edit = false;
    for (int i = 3; i < argc; ++i) {
        lockByKey = lockByKey || std::string(argv[i]) == "--lock-by-key";
        edit = edit || std::string(argv[i]) == "--edit";
    }

    kt::Application app(argc, argv);
    app.WatchEndRequests();
    kt::MessageBoxScript::Enable();  // an unexpected box must not wait for a user

    auto typist = std::make_unique<QObject>();
    {
        std::string password = Forwards(argv[2]);
        AnswerPasswordDialog(typist.get(), {PasswordAnswer::Type(password)}, nullptr);
        kelvane::Wipe(password);
    }

    Session session;
    TForm1 form(session, exeDir);
    form.OnDestroy.Attach([&form] {
        form.FormDestroy();
        Say("destroyed");
    });
    typist.reset();  // its copy of the password goes

    QObject context;
    bool ready = false;
    if (form.isEnabled()) {
        QTimer::singleShot(0, &context, [&] {
            QApplication::setActiveWindow(&form);
            form.TreeView1->SetCurrent(form.TreeView1->TopLevel(0));
            form.StringGrid1->SetRow(1);
            form.ToolButton10->click();
            form.PageControl1->setCurrentIndex(1);
            if (edit) {
                form.ToolButton1->click();
                QTest::qWait(1500);
            }
            ready = true;
            Say("ready");
            if (lockByKey)
                QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier);
        });
    }
    auto* poll = new QTimer(&context);
    QObject::connect(poll, &QTimer::timeout, &context, [&] {
        if (!ready || dynamic_cast<TForm2*>(QApplication::activeModalWidget()) == nullptr)
            return;
        poll->stop();
        Say("locked");
    });
    poll->start(20);

    const int exitCode = RunMainLoop(app, form);
    std::printf("boxes %zu\n", kt::MessageBoxScript::ShownBoxes().size());
    std::fflush(stdout);
    return exitCode;
}
