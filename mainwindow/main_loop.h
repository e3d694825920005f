#pragma once

namespace kt {
class Application;
}
class TForm1;

// Shows the main window and runs the message loop until the run ends, then runs the
// shut-down sequence (FormDestroy) once. However the run is ended (the window's close
// button, the desktop session ending, SIGTERM, SIGINT or SIGHUP) it saves the same way.
// Returns the loop's exit code.
int RunMainLoop(kt::Application& app, TForm1& form);
