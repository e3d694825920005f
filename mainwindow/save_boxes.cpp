/*
 * Shows a save's questions over one owner window and returns the answers to SaveAtExit, which acts
 * on them. Fixed choices go through the save_questions functions, another file is picked in a save
 * dialog, and a failed backup appears as an error.
 */
#include "mainwindow/save_boxes.h"

#include <QString>
#include <utility>

#include "mainwindow/database_choice.h"
#include "store/errors.h"
#include "toolkit/guard.h"
#include "toolkit/open_dialog.h"

SaveBoxes::SaveBoxes(QWidget* owner, QStringList filters)
    : owner_(owner), filters_(std::move(filters)) {}

save_questions::ChangeAnswer SaveBoxes::AskAboutChange(kelvane::FileChange change,
                                                       const std::string& dbPath,
                                                       const std::string& copyName) {
    return save_questions::AskAboutChange(owner_, change, dbPath, copyName);
}

save_questions::FailureAnswer SaveBoxes::AskAfterFailedSave(const std::string& target,
                                                            const std::string& reason) {
    return save_questions::AskAfterFailedSave(owner_, target, reason);
}

std::string SaveBoxes::AskOtherFile(const std::string& dir) {
    kt::SaveDialog dialog;
    dialog.title = QStringLiteral("Сохранить базу в другой файл");
    dialog.defaultExt = QStringLiteral("kvd");
    dialog.filters = filters_;
    dialog.initialDir = QString::fromStdString(dir);
    // A cancelled dialog gives an empty string, on which SaveAtExit keeps its current target and
    // tries it again.
    return database_choice::ChooseFile(owner_, dialog) ? dialog.FileName() : std::string();
}

bool SaveBoxes::ConfirmCloseWithoutSaving(const std::string& dbPath) {
    return save_questions::ConfirmCloseWithoutSaving(owner_, dbPath);
}

void SaveBoxes::TellBackupNotMade(const std::string& message) {
    // The error is built only to be shown, not thrown, so the save reporting it carries on.
    kt::ShowException(kelvane::IoError(message));
}
