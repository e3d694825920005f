#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

class QWidget;

namespace kt {

// A modal dialog that asks for an existing file or a new name.
class OpenDialog {
public:
    QString title;
    QString defaultExt;   // without the dot
    QStringList filters;  // "Kelvane (*.kvd)", ...
    QString initialDir;

    // True when the user confirmed; FileName() is then the chosen full path (UTF-8).
    bool Execute(QWidget* parent);
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// Test seam: while scripted, Execute shows nothing and returns the next queued answer
// (a full path, or nullopt for Cancel); with an empty queue it cancels.
namespace OpenDialogScript {
void enable();
void disable();
void queueAnswer(std::optional<std::string> path);
int shownCount();
void reset();
}  // namespace OpenDialogScript

}  // namespace kt
