/*
 * Words the boxes and notices about a locked, changed or unwritable database file. The asking
 * functions fill a box, show it and turn the pressed button into an answer; they touch no file, so
 * acting on the answer is left to the caller. The notice functions only build text, which the
 * caller keeps or prints and ShowNotices can later display. Strings come in and go out as UTF-8
 * std::string and are QString in between.
 */
#include "mainwindow/save_questions.h"

#include <QString>
#include <QStringList>

#include "toolkit/message_box.h"

namespace save_questions {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// What another program did to the file, as the end of a sentence about it.
QString WhatHappened(kelvane::FileChange change) {
    // Each ending is a masculine participle agreeing with "Файл" in the sentences that use it. Any
    // value without a case reads as changed, kNone included, so callers rule out kNone first.
    switch (change) {
        case kelvane::FileChange::kVanished:
            return QStringLiteral("удалён или перемещён другой программой");
        case kelvane::FileChange::kAppeared:
            return QStringLiteral("создан другой программой");
        default:
            return QStringLiteral("изменён другой программой");
    }
}

}  // namespace

LockAnswer AskWhenLocked(QWidget* owner, const std::string& dbPath, qint64 holderPid) {
    kt::MessageBoxContent box;
    box.caption = QStringLiteral("База уже открыта");
    // The process is named only for a positive holderPid: 4120 adds " (процесс 4120)", while 0
    // adds nothing. Its leading space is part of the insert, so no stray space is left before the
    // full stop. Both values go into one arg call, so a "%2" inside the path is not taken for a
    // placeholder.
    box.text = QStringLiteral("Файл базы \"%1\" уже открыт в другом окне Kelvane%2.")
                   .arg(Q(dbPath),
                        holderPid > 0 ? QStringLiteral(" (процесс %1)").arg(holderPid) : QString());
    box.informativeText = QStringLiteral(
        "Если открыть его и здесь, окно, закрытое вторым, не затрёт изменений первого: его "
        "версия будет записана в отдельный файл рядом с базой.");
    box.icon = kt::MsgIcon::kWarning;
    box.buttons = {{kt::mrCancel, QStringLiteral("Выйти")},
                   {kt::mrIgnore, QStringLiteral("Открыть всё равно")}};
    box.defaultResult = kt::mrCancel;
    box.escapeResult = kt::mrCancel;
    // Only the explicit button opens the file; any other result quits.
    return kt::MessageBox(owner, box) == kt::mrIgnore ? LockAnswer::kOpenAnyway : LockAnswer::kQuit;
}

ChangeAnswer AskAboutChange(QWidget* owner, kelvane::FileChange change, const std::string& dbPath,
                            const std::string& copyName) {
    kt::MessageBoxContent box;
    box.caption = QStringLiteral("Файл базы изменён");
    // A file that appeared was never opened here, so its sentence speaks of a new database
    // instead.
    box.text = change == kelvane::FileChange::kAppeared
                   ? QStringLiteral("Файл \"%1\" %2, пока здесь была открыта новая база.")
                         .arg(Q(dbPath), WhatHappened(change))
                   : QStringLiteral("Файл базы \"%1\" %2 после того, как был открыт здесь.")
                         .arg(Q(dbPath), WhatHappened(change));
    // A vanished file leaves nothing to archive, so only the other text promises a backup of the
    // other version.
    const QString replace = change == kelvane::FileChange::kVanished
                                ? QStringLiteral(
                                      "«Заменить»: версия этого окна будет записана "
                                      "под прежним именем.")
                                : QStringLiteral(
                                      "«Заменить»: версия этого окна заменит файл, а "
                                      "другая версия уйдёт в резервную копию.");
    // SaveAtExit makes copyName from a time it also passes to the write, so the name promised here
    // is the one used even if the user answers much later.
    box.informativeText =
        QStringLiteral(
            "«Сохранить обе версии»: изменения этого окна будут записаны рядом, в "
            "новый файл \"%1\" с тем же паролем, а файл базы останется как есть.\n%2")
            .arg(Q(copyName), replace);
    box.icon = kt::MsgIcon::kWarning;
    box.buttons = {{kt::mrYes, QStringLiteral("Сохранить обе версии")},
                   {kt::mrIgnore, QStringLiteral("Заменить")},
                   {kt::mrCancel, QStringLiteral("Вернуться в окно")}};
    box.defaultResult = kt::mrYes;
    box.escapeResult = kt::mrCancel;
    // A result other than the two writing choices goes back to the window, so nothing is written
    // without a pressed button.
    switch (kt::MessageBox(owner, box)) {
        case kt::mrYes:
            return ChangeAnswer::kKeepBoth;
        case kt::mrIgnore:
            return ChangeAnswer::kReplace;
        default:
            return ChangeAnswer::kBack;
    }
}

FailureAnswer AskAfterFailedSave(QWidget* owner, const std::string& target,
                                 const std::string& reason) {
    kt::MessageBoxContent box;
    box.caption = QStringLiteral("Ошибка сохранения");
    box.text = QStringLiteral("Не удалось сохранить базу в файл \"%1\".").arg(Q(target));
    // The reason is the text of the exception that stopped the write.
    box.informativeText =
        QStringLiteral("%1\nИзменения пока есть только в этом окне.").arg(Q(reason));
    box.icon = kt::MsgIcon::kError;
    // The result codes only tell the buttons apart: mrOK here means another file, not consent to
    // the failure.
    box.buttons = {{kt::mrRetry, QStringLiteral("Повторить")},
                   {kt::mrOK, QStringLiteral("Сохранить в другой файл…")},
                   {kt::mrAbort, QStringLiteral("Закрыть без сохранения")}};
    box.defaultResult = kt::mrRetry;
    // Anything unexpected counts as a retry, which leaves the target as it was and cannot drop the
    // edits.
    switch (kt::MessageBox(owner, box)) {
        case kt::mrOK:
            return FailureAnswer::kSaveElsewhere;
        case kt::mrAbort:
            return FailureAnswer::kCloseWithoutSaving;
        default:
            return FailureAnswer::kRetry;
    }
}

bool ConfirmCloseWithoutSaving(QWidget* owner, const std::string& dbPath) {
    const QString question = QStringLiteral(
                                 "Закрыть окно без сохранения? Все изменения базы \"%1\", "
                                 "сделанные в этом окне, будут потеряны.")
                                 .arg(Q(dbPath));
    // Any result but Yes gives false; the close is then still asking, so the failed write is tried
    // again.
    return kt::MessageBox(owner, kt::ConfirmationQuestion(question)) == kt::mrYes;
}

std::string KeptCopyNotice(kelvane::FileChange change, const std::string& dbPath,
                           const std::string& copyPath) {
    // Worded in the past tense and about "that window" because it may be read at a later start.
    // All three values are filled in by one arg call, so percent signs in a path stay as they are.
    return QStringLiteral(
               "Файл базы \"%1\" был %2, пока был открыт в Kelvane; изменения того "
               "окна записаны в отдельный файл \"%3\" с тем же паролем, а файл базы "
               "оставлен как есть.")
        .arg(Q(dbPath), WhatHappened(change), Q(copyPath))
        .toStdString();
}

std::string RescuedCopyNotice(const std::string& dbPath, const std::string& reason,
                              const std::string& copyPath) {
    // For a write that failed on a file not found changed: the reason stands where KeptCopyNotice
    // blames another program.
    return QStringLiteral(
               "Не удалось сохранить базу в файл \"%1\" (%2); изменения записаны в "
               "файл \"%3\" с тем же паролем.")
        .arg(Q(dbPath), Q(reason), Q(copyPath))
        .toStdString();
}

std::string LostEditsReport(const std::string& dbPath, const std::string& reason) {
    // Here the reason is why the rescue copy failed, not why the database could not be written.
    return QStringLiteral("Не удалось сохранить изменения базы \"%1\" ни в один файл: %2")
        .arg(Q(dbPath), Q(reason))
        .toStdString();
}

void ShowNotices(QWidget* owner, const std::vector<std::string>& notices,
                 const std::string& settingsPath) {
    // All notices share one box, separated by blank lines, so the hint about the settings file
    // appears once. An empty list would still show the box with that hint alone.
    QStringList texts;
    for (const std::string& notice : notices)
        texts << Q(notice);
    kt::MessageBoxContent box;
    box.caption = QStringLiteral("Kelvane");
    box.text = texts.join(QStringLiteral("\n\n"));
    box.informativeText = QStringLiteral(
                              "Чтобы открыть копию, впишите её путь в первую строку файла настроек "
                              "\"%1\" или удалите этот файл: тогда программа спросит файл базы.")
                              .arg(Q(settingsPath));
    box.icon = kt::MsgIcon::kWarning;
    box.buttons = {{kt::mrOK, QString()}};
    kt::MessageBox(owner, box);
}

}  // namespace save_questions
