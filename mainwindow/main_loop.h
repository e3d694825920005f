#pragma once

namespace kt {
class Application;
}
class TForm1;

// Shows the main window and runs the message loop until the run ends, then runs the
// shut-down sequence (FormDestroy) once. A close by the user saves as the window closes and
// may ask; an end nobody can answer (the desktop session ending, SIGTERM, SIGINT or SIGHUP)
// saves at once without a question, also when a dialog or a box is open then, and when it
// came while the window was being made (app.WatchEndRequests() called before). Returns the
// loop's exit code.
int RunMainLoop(kt::Application& app, TForm1& form);
