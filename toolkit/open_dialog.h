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
    // The position in filters of the filter shown when the user confirmed; 0 when unknown.
    int FilterIndex() const { return filterIndex_; }

protected:
    bool saving_ = false;

private:
    std::string fileName_;
    int filterIndex_ = 0;
};

// A modal dialog that asks for the name of a file to write: an existing file is chosen only
// once the user confirmed that it is replaced.
class SaveDialog : public OpenDialog {
public:
    SaveDialog() { saving_ = true; }
};

// Test seam, for open and save dialogs alike: while scripted, Execute shows nothing and returns the
// next queued answer (a full path, or nullopt for Cancel); with an empty queue it cancels.
namespace OpenDialogScript {
void Enable();
void Disable();
void QueueAnswer(std::optional<std::string> path);
void QueueAnswer(std::string path, int filterIndex);  // as if that filter was chosen
int ShownCount();
void Reset();
}  // namespace OpenDialogScript

}  // namespace kt
