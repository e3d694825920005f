#pragma once

#include <QStringList>
#include <string>

#include "mainwindow/save_at_exit.h"

class QWidget;

// The save at exit's questions as message boxes and a save dialog over the main window.
class SaveBoxes : public SaveAtExit::Questions {
public:
    // filters: those of the dialog that chose the database.
    SaveBoxes(QWidget* owner, QStringList filters);

    save_questions::ChangeAnswer AskAboutChange(kelvane::FileChange change,
                                                const std::string& dbPath,
                                                const std::string& copyName) override;
    save_questions::FailureAnswer AskAfterFailedSave(const std::string& target,
                                                     const std::string& reason) override;
    std::string AskOtherFile(const std::string& dir) override;
    bool ConfirmCloseWithoutSaving(const std::string& dbPath) override;
    // In the standard error box.
    void TellBackupNotMade(const std::string& message) override;

private:
    QWidget* owner_;
    QStringList filters_;
};
