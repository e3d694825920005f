// A run of the program for the lifecycle tests: the program's main window and main loop, in
// the directory of argument 1, with the password of argument 2 typed into the password
// dialog. It adds one section, so a change is unsaved, prints "ready" once the message loop
// runs and then waits to be ended; "destroyed" is printed each time the shut-down sequence
// runs.
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <string>

#include "mainwindow/main_form.h"
#include "mainwindow/main_loop.h"
#include "store/session.h"
#include "tests/mainwindow/password_typist.h"
#include "toolkit/application.h"
#include "toolkit/message_box.h"
#include "toolkit/tool_button.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: lifecycle_probe EXEDIR PASSWORD\n", stderr);
        return 2;
    }
    const std::string exeDir = argv[1];
    const std::string password = argv[2];

    kt::Application app(argc, argv);
    kt::MessageBoxScript::enable();  // an unexpected box must not wait for a user
    QObject context;
    PasswordTypistLog log;
    AnswerPasswordDialog(&context, {PasswordAnswer::Type(password)}, &log);

    Session session;
    TForm1 form(session, exeDir);
    form.OnDestroy.attach([&form] {
        form.FormDestroy();
        std::puts("destroyed");
        std::fflush(stdout);
    });
    form.ToolButton1->click();

    QTimer::singleShot(0, &context, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return RunMainLoop(app, form);
}
