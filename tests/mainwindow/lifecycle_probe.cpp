// A run of the program for the lifecycle tests: the program's main window and main loop, in
// the directory of argument 1, with the password of argument 2 typed into the password
// dialog. It adds one section, so a change is unsaved (with --marker-only it sets the marker
// without changing any stored text), prints "ready" once the message loop
// runs and then waits to be ended; "destroyed" is printed each time the shut-down sequence
// runs, and "boxes N" at the end: the message boxes the run was asked to show (answered by
// script, so that an unexpected one never waits for a user).
// Options:
//   --name TEXT       the caption of the added section
//   --marker-only     the "keep expansion state" button instead of a new section
//   --open-anyway     the answer to "already open in another window"
//   --fail STEP       every save of the database fails at STEP (FailingSave's step names)
//   --slow-save       the flush of the database's new file says "saving" and takes a second:
//                     the time between the save's look at the file and its rename is long
//   --at-password     types no password: "ready" once the password dialog is up
//   --at-open-dialog  a first start: "ready" once the real open dialog is up
//   --box-open        "ready" while a real box is open (the deletion's confirmation)
//   --close-asking    another program rewrites the database, then the window is closed:
//                     "ready" while the real question about the changed file is open
//   --notes TEXT      types TEXT into the added section's notes and leaves it there, unwritten
//                     back: "ready" once typed
//   --keep-typing     types "N;" into the added section's notes every 25 ms, N counting from
//                     1, and prints "typed N" after each
#include <QApplication>
#include <QFileDialog>
#include <QObject>
#include <QTabWidget>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "dialogs/password_dialog.h"
#include "mainwindow/main_form.h"
#include "mainwindow/main_loop.h"
#include "store/card_text.h"
#include "store/database_file.h"
#include "store/file_ops.h"
#include "store/session.h"
#include "tests/mainwindow/failing_save.h"
#include "tests/mainwindow/password_typist.h"
#include "toolkit/application.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/tool_button.h"
#include "toolkit/tree_view.h"

namespace {

struct Options {
    std::string exeDir;
    std::string password;
    std::string name;
    bool markerOnly = false;
    bool openAnyway = false;
    std::optional<FailingSave::Step> fail;
    bool slowSave = false;
    bool atPassword = false;
    bool atOpenDialog = false;
    bool boxOpen = false;
    bool closeAsking = false;
    std::string notes;
    bool keepTyping = false;
};

bool Parse(int argc, char** argv, Options& options) {
    if (argc < 3)
        return false;
    options.exeDir = argv[1];
    options.password = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--name" && i + 1 < argc) {
            options.name = argv[++i];
        } else if (arg == "--marker-only") {
            options.markerOnly = true;
        } else if (arg == "--open-anyway") {
            options.openAnyway = true;
        } else if (arg == "--fail" && i + 1 < argc) {
            options.fail = FailingSave::Named(argv[++i]);
            if (!options.fail)
                return false;
        } else if (arg == "--slow-save") {
            options.slowSave = true;
        } else if (arg == "--at-password") {
            options.atPassword = true;
        } else if (arg == "--at-open-dialog") {
            options.atOpenDialog = true;
        } else if (arg == "--box-open") {
            options.boxOpen = true;
        } else if (arg == "--close-asking") {
            options.closeAsking = true;
        } else if (arg == "--notes" && i + 1 < argc) {
            options.notes = argv[++i];
        } else if (arg == "--keep-typing") {
            options.keepTyping = true;
        } else {
            return false;
        }
    }
    return true;
}

void Say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

// "ready" once a modal window of kind T is in front, polled.
template <class T>
void ReadyWhenShown(QObject* context) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll] {
        if (dynamic_cast<T*>(QApplication::activeModalWidget()) == nullptr)
            return;
        poll->stop();
        Say("ready");
    });
    poll->start(20);
}

// "N;" into the notes every 25 ms, each told once typed.
void TypeOnAndOn(TForm1& form, QObject* context) {
    auto* typist = new QTimer(context);
    QObject::connect(typist, &QTimer::timeout, context, [&form, count = 0]() mutable {
        ++count;
        form.Memo1->insertPlainText(QString::number(count) + QLatin1Char(';'));
        std::printf("typed %d\n", count);
        std::fflush(stdout);
    });
    typist->start(25);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs("usage: lifecycle_probe EXEDIR PASSWORD [options]\n", stderr);
        return 2;
    }

    kt::Application app(argc, argv);
    app.WatchEndRequests();
    if (!options.boxOpen && !options.closeAsking)
        kt::MessageBoxScript::Enable();  // an unexpected box must not wait for a user
    if (options.openAnyway)
        kt::MessageBoxScript::QueueAnswer(kt::mrIgnore);
    std::unique_ptr<FailingSave> faults;
    if (options.fail) {
        faults = std::make_unique<FailingSave>("my.kvd", *options.fail);
    } else if (options.slowSave) {
        faults = std::make_unique<FailingSave>("my.kvd", FailingSave::Step::kFsync);
        faults->HoldInstead([] {
            Say("saving");
            std::this_thread::sleep_for(std::chrono::seconds(1));
        });
    }
    std::unique_ptr<kelvane::ScopedFileOps> useFaults;
    if (faults)
        useFaults = std::make_unique<kelvane::ScopedFileOps>(*faults);

    QObject context;
    PasswordTypistLog log;
    if (options.atPassword) {
        ReadyWhenShown<TForm2>(&context);
    } else if (options.atOpenDialog) {
        ReadyWhenShown<QFileDialog>(&context);
    } else {
        AnswerPasswordDialog(&context, {PasswordAnswer::Type(options.password)}, &log);
    }

    Session session;
    TForm1 form(session, options.exeDir);
    form.OnDestroy.Attach([&form] {
        form.FormDestroy();
        Say("destroyed");
    });
    if (form.isEnabled() && options.markerOnly) {
        form.ToolButton9->click();
    } else if (form.isEnabled()) {
        form.ToolButton1->click();
        if (!options.name.empty())
            session.karts.back().name = options.name;
    }

    if (options.boxOpen) {
        QTimer::singleShot(0, &context, [&form] {
            form.TreeView1->SetCurrent(
                form.TreeView1->TopLevel(form.TreeView1->TopLevelCount() - 1));
            QTimer::singleShot(0, &form, [] { Say("ready"); });  // runs inside the box's loop
            form.ToolButton8->click();
        });
    } else if (options.closeAsking) {
        QTimer::singleShot(0, &context, [&form, &session] {
            Lines lines = kelvane::SerializeCards({{0, 1, "Другая версия", {}, "", false}});
            kelvane::AddCheckLines(lines);
            kelvane::WriteDatabase(session.dbPath, session.dbKey.keys, lines);
            QTimer::singleShot(0, &form, [] { Say("ready"); });  // runs inside the box's loop
            form.close();
        });
    } else if (!options.notes.empty() || options.keepTyping) {
        QTimer::singleShot(0, &context, [&form, &options, &context] {
            form.TreeView1->SetCurrent(
                form.TreeView1->TopLevel(form.TreeView1->TopLevelCount() - 1));
            form.PageControl1->setCurrentWidget(form.TabSheet2);
            form.Memo1->setFocus();
            if (!options.notes.empty())
                form.Memo1->insertPlainText(QString::fromStdString(options.notes));
            Say("ready");
            if (options.keepTyping)
                TypeOnAndOn(form, &context);
        });
    } else if (!options.atPassword && !options.atOpenDialog) {
        QTimer::singleShot(0, &context, [] { Say("ready"); });
    }
    const int exitCode = RunMainLoop(app, form);
    std::printf("boxes %zu\n", kt::MessageBoxScript::ShownBoxes().size());
    std::fflush(stdout);
    return exitCode;
}
