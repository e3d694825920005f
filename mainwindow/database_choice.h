#pragma once

#include <string>

class QWidget;

namespace kt {
class OpenDialog;
}

// What the main window asks about the database file itself: which file (the open and save
// dialogs, which take only a name line 1 of the settings file can hold), and what to do when
// the file line 1 names is not there.
namespace database_choice {

// Shows dialog until the user cancels it or chooses a name the settings file can hold; a
// refused name is told in a message box and the dialog comes again. True: dialog.FileName()
// is the choice.
bool ChooseFile(QWidget* owner, kt::OpenDialog& dialog);

enum class MissingAnswer { kChooseFile, kCreateNew, kQuit };
// Quit is the default and the answer to Esc.
MissingAnswer AskWhenMissing(QWidget* owner, const std::string& dbPath);

}  // namespace database_choice
