#include "mainwindow/main_loop.h"

#include "mainwindow/main_form.h"
#include "toolkit/application.h"

int RunMainLoop(kt::Application& app, TForm1& form) {
    app.onEndRequest([&app, &form] {
        form.close();
        // Saved here and now: at a logout the display may be gone before the loop ends.
        form.Destroy();
        // Ends nested loops too, so a message box left open cannot keep the program alive.
        app.quit();
    });
    form.show();  // a locked window closes itself at its first showing
    const int exitCode = app.exec();
    form.Destroy();
    return exitCode;
}
