// Entry point of every GUI test program: headless by default, one application object for
// the whole run, message boxes and open dialogs answered by the tests' scripts, and links
// recorded instead of opened.
#include <gtest/gtest.h>

#include "toolkit/application.h"
#include "toolkit/desktop_url.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    kt::Application app(argc, argv);
    kt::MessageBoxScript::Enable();
    kt::OpenDialogScript::Enable();
    kt::OpenUrlScript::Enable();  // no test opens a browser
    return RUN_ALL_TESTS();
}
