#include "mainwindow/main_loop.h"

#include "mainwindow/lost_display.h"
#include "mainwindow/main_form.h"
#include "mainwindow/save_at_exit.h"
#include "toolkit/application.h"

int RunMainLoop(kt::Application& app, TForm1& form) {
    const auto endNow = [&form] {
        form.close();  // writes back open editors; asks nothing, the program is unattended
        // Saved here and now: at a logout the display may be gone before the loop ends.
        form.Destroy();
    };
    app.SetEndRequestHandler(endNow);
    if (app.EndRequested()) {
        endNow();
        return 0;
    }
    form.show();  // a locked window closes itself at its first showing
    int exitCode = 0;
    {
        // The display lost: saved as at a logout, without the window.
        const LostDisplayEnd lostDisplay([&form] {
            if (form.isEnabled())
                form.ExitSave().WithoutDisplay();
        });
        exitCode = app.exec();
    }
    form.Destroy();
    return exitCode;
}
