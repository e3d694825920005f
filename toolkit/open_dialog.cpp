/*
 * Asks the user for a file path through Qt's file dialog, or takes the path from a script. Execute
 * gathers a path and a filter index from either source into locals and writes them to the object
 * only at the end, so a cancelled call keeps the previous choice. The script is one process-wide
 * object, shared by open and save dialogs and changed through OpenDialogScript.
 */
#include "toolkit/open_dialog.h"

#include <QFileDialog>
#include <algorithm>
#include <deque>

namespace kt {
namespace {

struct Answer {
    std::optional<std::string> path;
    int filterIndex = 0;
};

struct Script {
    bool enabled = false;
    std::deque<Answer> answers;
    int shown = 0;
};

Script& TheScript() {
    static Script script;
    return script;
}

Answer ScriptedAnswer() {
    Script& script = TheScript();
    ++script.shown;
    // The default Answer has no path, which Execute takes as Cancel; the call has been counted all
    // the same.
    if (script.answers.empty())
        return {};
    Answer answer = std::move(script.answers.front());
    script.answers.pop_front();
    return answer;
}

}  // namespace

bool OpenDialog::Execute(QWidget* parent) {
    std::optional<std::string> chosen;
    int filterIndex = 0;
    if (TheScript().enabled) {
        Answer answer = ScriptedAnswer();
        chosen = std::move(answer.path);
        filterIndex = answer.filterIndex;
    } else {
        QFileDialog dialog(parent, title, initialDir);
        // Qt's own dialog: the native GTK open dialog has no field for a new name.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(saving_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Accepts a name that does not exist yet, in open mode too.
        dialog.setFileMode(QFileDialog::AnyFile);
        QString suffix = defaultExt;
        if (suffix.startsWith(QLatin1Char('.')))
            suffix.remove(0, 1);
        dialog.setDefaultSuffix(suffix);
        dialog.setNameFilters(filters);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().constFirst().toUtf8().toStdString();
            // indexOf gives -1 for a filter that is not in the list, which becomes 0.
            filterIndex =
                std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
        }
    }
    if (!chosen)
        return false;
    fileName_ = std::move(*chosen);
    filterIndex_ = filterIndex;
    return true;
}

namespace OpenDialogScript {
void Enable() {
    TheScript().enabled = true;
}
void Disable() {
    TheScript().enabled = false;
}
void QueueAnswer(std::optional<std::string> path) {
    TheScript().answers.push_back({std::move(path), 0});
}
void QueueAnswer(std::string path, int filterIndex) {
    TheScript().answers.push_back({std::move(path), filterIndex});
}
int ShownCount() {
    return TheScript().shown;
}
// Leaves enabled as it is, so dialogs stay scripted.
void Reset() {
    TheScript().answers.clear();
    TheScript().shown = 0;
}
}  // namespace OpenDialogScript

}  // namespace kt
