// Program entry: the application object, the main window and its message loop.
#include <sys/prctl.h>
#include <sys/resource.h>

#include <QIcon>
#include <QString>

#include "mainwindow/main_form.h"
#include "mainwindow/main_loop.h"
#include "store/freed_memory.h"
#include "store/paths.h"
#include "store/session.h"
#include "toolkit/application.h"

namespace {

// The process holds the keys and the deciphered cards: no core file may ever show them, and
// no other process of the user may read its memory.
void DisableCoreDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/kelvane-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    DisableCoreDumps();
    kelvane::OverwriteFreedBlocks();  // a lock leaves no copy of a secret in freed memory
    kt::Application app(argc, argv);
    app.setWindowIcon(ProgramIcon());
    // Before the window is made: an end requested at the open or the password dialog ends
    // the run at once, writing nothing.
    app.WatchEndRequests();
    Session session;
    TForm1 Form1(session, kelvane::ExecutableDir());
    return RunMainLoop(app, Form1);
}
