#pragma once

#include <QtGlobal>
#include <string>
#include <vector>

#include "store/file_identity.h"

class QWidget;

// What the main window asks when it opens a database another window holds, and when a save
// at close cannot simply replace the file; and the messages about copies of a run's cards.
namespace save_questions {

enum class LockAnswer { kQuit, kOpenAnyway };
// Quit is the default and the answer to Esc.
LockAnswer AskWhenLocked(QWidget* owner, const std::string& dbPath, qint64 holderPid);

enum class ChangeAnswer { kKeepBoth, kReplace, kBack };
// Keep both is the default, Esc goes back to the window. copyName is the name the copy of
// this window's cards would get.
ChangeAnswer AskAboutChange(QWidget* owner, kelvane::FileChange change, const std::string& dbPath,
                            const std::string& copyName);

enum class FailureAnswer { kRetry, kSaveElsewhere, kCloseWithoutSaving };
// Retry is the default; there is no escape answer: the window stays until one is chosen.
FailureAnswer AskAfterFailedSave(QWidget* owner, const std::string& target,
                                 const std::string& reason);

// Asked again before the edits are given up; No is the default.
bool ConfirmCloseWithoutSaving(QWidget* owner, const std::string& dbPath);

// The messages kept for the next start, and on stderr at once: where a copy went.
std::string KeptCopyNotice(kelvane::FileChange change, const std::string& dbPath,
                           const std::string& copyPath);
std::string RescuedCopyNotice(const std::string& dbPath, const std::string& reason,
                              const std::string& copyPath);
std::string LostEditsReport(const std::string& dbPath, const std::string& reason);

// The kept messages, after the password at the next start.
void ShowNotices(QWidget* owner, const std::vector<std::string>& notices,
                 const std::string& settingsPath);

}  // namespace save_questions
