/*
 * Makes sure the session has a database path to go on with, asking the user when no file is found
 * there. FindDatabase runs the question box and the open dialog in a loop, and the session's path
 * is replaced only when the dialog yields an accepted name. A false result means there is no
 * database to go on with. databaseChosen_ carries the choice between calls, so a chosen name is
 * not asked about again even while its file does not exist.
 */
#include "mainwindow/database_choice.h"

#include <QString>
#include <optional>

#include "mainwindow/main_form.h"
#include "store/paths.h"
#include "store/settings_file.h"
#include "toolkit/guard.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"
#include "toolkit/run_state.h"

namespace database_choice {

bool ChooseFile(QWidget* owner, kt::OpenDialog& dialog) {
    while (dialog.Execute(owner)) {
        const std::optional<std::string> unfit = kelvane::UnfitDatabasePath(dialog.FileName());
        if (!unfit)
            return true;
        kt::MessageBox(owner, QStringLiteral("Имя файла не подходит"),
                       QStringLiteral("Выбранное %1; выберите другое имя.")
                           .arg(QString::fromStdString(*unfit)),
                       kt::MsgIcon::kWarning, kt::MsgButtons::kOk);
        // An unattended run has nobody to pick another name, so a refused name ends the loop as a
        // cancel does.
        if (kt::Unattended())
            return false;
    }
    return false;
}

MissingAnswer AskWhenMissing(QWidget* owner, const std::string& dbPath) {
    kt::MessageBoxContent box;
    box.caption = QStringLiteral("База не найдена");
    box.text = QStringLiteral("Файл базы \"%1\" не найден.").arg(QString::fromStdString(dbPath));
    box.informativeText = QStringLiteral(
        "Возможно, он перемещён, удалён или остался на отключённом диске.\n"
        "«Выбрать файл…»: открыть базу из другого файла.\n"
        "«Создать новую»: начать под этим именем новую, пустую базу с новым паролем.\n"
        "«Выйти»: закрыть программу, ничего не записывая.");
    box.icon = kt::MsgIcon::kWarning;
    box.buttons = {{kt::mrRetry, QStringLiteral("&Выбрать файл…")},
                   {kt::mrYes, QStringLiteral("&Создать новую")},
                   {kt::mrCancel, QStringLiteral("Вы&йти")}};
    box.defaultResult = kt::mrCancel;
    box.escapeResult = kt::mrCancel;
    switch (kt::MessageBox(owner, box)) {
        case kt::mrRetry:
            return MissingAnswer::kChooseFile;
        case kt::mrYes:
            return MissingAnswer::kCreateNew;
        default:
            return MissingAnswer::kQuit;
    }
}

}  // namespace database_choice

// A file line 1 names that is not there is asked about before anything else: a stick
// unplugged or a file moved must not turn into a new, empty database. A name chosen in the
// open dialog is a choice, whether the file exists or not.
bool TForm1::FindDatabase() {
    if (databaseChosen_ || kelvane::FileExists(session.dbPath))
        return true;
    for (;;) {
        const database_choice::MissingAnswer answer =
            database_choice::AskWhenMissing(this, session.dbPath);
        // Tested before the answer is looked at: an unattended run never reaches kCreateNew,
        // whatever the box returned.
        if (kt::Unattended())
            return false;
        switch (answer) {
            case database_choice::MissingAnswer::kQuit:
                return false;
            // The path stays as it is and databaseChosen_ is not set, so another call asks again
            // while the file is still missing.
            case database_choice::MissingAnswer::kCreateNew:
                return true;
            case database_choice::MissingAnswer::kChooseFile:
                if (database_choice::ChooseFile(this, OpenDialog1)) {
                    SetDatabasePath(OpenDialog1.FileName());
                    databaseChosen_ = true;
                    return true;
                }
                if (kt::Unattended())
                    return false;
                // Leaves only the switch: after a cancelled open dialog the loop puts the question
                // again.
                break;
        }
    }
}
