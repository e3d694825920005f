#pragma once

#include <string>

// Helpers for driving the main window without a person: the settings file it reads at
// start-up and the answer to its password dialog.
namespace kelvane::bench {

// Writes nastr.kvs into exeDir (ending in "/") naming dbPath, with the first-run sizes.
void WriteSettingsFile(const std::string& exeDir, const std::string& dbPath);

// From now on, until it has answered once: as soon as a modal dialog with a line edit is up,
// types password into it and presses Enter. Call before constructing the window.
void AnswerNextPasswordDialog(const std::string& password);

}  // namespace kelvane::bench
