#pragma once

#include <memory>
#include <string>

#include "store/session.h"

class TForm1;

// Helpers for driving the main window without a person: the settings file it reads at
// start-up and the answer to its password dialog.
namespace kelvane::bench {

// Writes nastr.kvs into exeDir (ending in "/") naming dbPath, with the first-run sizes.
void WriteSettingsFile(const std::string& exeDir, const std::string& dbPath);

// From now on, until it has answered once: as soon as a modal dialog with a line edit is up,
// types password into it and presses Enter. Call before constructing the window.
void AnswerNextPasswordDialog(const std::string& password);

class RecordingReporter;

// The main window the window benchmarks run on, and its run of the program.
struct BenchWindow {
    Session session;
    std::unique_ptr<TForm1> form;
};

// The main of a window benchmark program, offscreen: the window made as at a first start with
// a new database (a settings file in a temporary directory, the password typed into the
// dialog), window pointing at it while registerAll registers the benchmarks and they run,
// then summary, then the window closed with no cards (a small save). Returns the exit code.
int RunOnMainWindow(int argc, char** argv, BenchWindow*& window, void (*registerAll)(),
                    void (*summary)(const RecordingReporter&));

}  // namespace kelvane::bench
