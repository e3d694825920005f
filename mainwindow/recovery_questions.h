#pragma once

#include <ctime>
#include <string>

class QWidget;

// What the main window asks and says about the recovery file of a run that never reached its
// end.
namespace recovery_questions {

// "Восстановить изменения, не сохранённые при прошлом запуске (…)?" with the time of the lost
// run; Yes is the default, Esc answers No.
bool AskToRestore(QWidget* owner, std::time_t when);

// The status bar's messages.
std::string KeptAsCopyNotice(const std::string& copyPath);
std::string NotOpenedNotice(const std::string& recoveryPath);
std::string UnreadableNotice(const std::string& reason);
std::string CopyFailedNotice(const std::string& recoveryPath, const std::string& reason);
std::string NotKeptOnDiskNotice(const std::string& reason);

}  // namespace recovery_questions
