// "Восстановить из резервной копии…": an earlier version from the backup ring becomes the
// run's cards, marked modified; the database file itself changes only at the next save, which
// archives it into the ring first as every save does.
#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/find_bar.h"
#include "mainwindow/main_form.h"
#include "mainwindow/recovery_keeper.h"
#include "store/backup_versions.h"
#include "store/wipe.h"
#include "toolkit/guard.h"
#include "toolkit/message_box.h"
#include "toolkit/run_state.h"
#include "toolkit/status_bar.h"

namespace {

// The answers of the version boxes' buttons, newest first.
constexpr kt::ModalResult kVersionAnswers[] = {kt::mrYes, kt::mrNo, kt::mrRetry};

// The time is stored as seconds since the epoch and shown in local time. The buttons, the
// question, the failure texts and the status bar all take it from here, so a version is named the
// same way throughout.
QString DateOf(const kelvane::BackupVersion& version) {
    return QDateTime::fromSecsSinceEpoch(version.modifiedAt)
        .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The version the user picks, or nullptr.
const kelvane::BackupVersion* ChooseVersion(QWidget* owner,
                                            const std::vector<kelvane::BackupVersion>& versions) {
    // Needs no more versions than kVersionAnswers has entries, which RestoreFromBackup checks
    // before calling. The result points into the caller's vector and is good only while that
    // vector lives unchanged.
    kt::MessageBoxContent box;
    box.caption = QStringLiteral("Восстановить из резервной копии");
    box.text = QStringLiteral("Какую версию базы открыть?");
    box.informativeText = QStringLiteral(
        "Выбранная версия будет открыта в окне вместо нынешней; файл базы заменится ею при "
        "сохранении, а нынешний файл уйдёт в резервную копию.");
    box.icon = kt::MsgIcon::kConfirmation;
    // The index ties a button to its version: with two versions the first button answers mrYes,
    // the second mrNo, and mrRetry stays unused.
    for (std::size_t i = 0; i < versions.size(); ++i) {
        box.buttons.push_back(
            {kVersionAnswers[i],
             QStringLiteral("%1 (wceb%2.zip)").arg(DateOf(versions[i])).arg(versions[i].slot)});
    }
    // Cancel is both the default and the escape answer, so neither Enter nor Esc picks a version.
    box.buttons.push_back({kt::mrCancel, QStringLiteral("Отмена")});
    box.defaultResult = kt::mrCancel;
    box.escapeResult = kt::mrCancel;
    const kt::ModalResult answer = kt::MessageBox(owner, box);
    // The same index read backwards: mrNo matches entry 1 and gives versions[1]. Cancel matches no
    // entry and falls through to nullptr.
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (answer == kVersionAnswers[i])
            return &versions[i];
    }
    return nullptr;
}

bool ConfirmVersion(QWidget* owner, const kelvane::BackupVersion& version) {
    kt::MessageBoxContent question = kt::ConfirmationQuestion(
        QStringLiteral("Открыть версию базы от %1 вместо нынешней?").arg(DateOf(version)));
    question.informativeText = QStringLiteral("Несохранённые изменения этого окна будут потеряны.");
    return kt::MessageBox(owner, question) == kt::mrYes;
}

void TellFailure(QWidget* owner, const QString& text) {
    kt::MessageBox(owner, QStringLiteral("Ошибка"), text, kt::MsgIcon::kError, kt::MsgButtons::kOk);
}

// True when the version opened; otherwise the box says why it did not.
bool Opened(QWidget* owner, kelvane::VersionRead read, const kelvane::BackupVersion& version) {
    switch (read) {
        case kelvane::VersionRead::kOtherKey:
            TellFailure(owner,
                        QStringLiteral("Версия от %1 записана с другим паролем; она не открыта.")
                            .arg(DateOf(version)));
            return false;
        case kelvane::VersionRead::kDamaged:
            TellFailure(
                owner,
                QStringLiteral("Версия от %1 повреждена; она не открыта.").arg(DateOf(version)));
            return false;
        case kelvane::VersionRead::kOpened:
            break;
    }
    return true;
}

}  // namespace

void TForm1::AddRestoreItem() {
    restoreBackupAction =
        databaseMenu->addAction(QStringLiteral("&Восстановить из резервной копии…"));
    connect(restoreBackupAction, &QAction::triggered, this,
            [this] { kt::Guarded([this] { RestoreFromBackup(); }); });
}

// The cards are replaced only after a version has been chosen, confirmed and read. Each earlier
// return leaves the session's cards in place, with just the pending edits committed.
void TForm1::RestoreFromBackup() {
    // Open editors write back while the cards they belong to are still here; later their text
    // could land in a restored card.
    CommitPendingEdits();
    const std::vector<kelvane::BackupVersion> versions = kelvane::BackupVersions(session.dbDir);
    if (versions.size() > std::size(kVersionAnswers))
        return;  // the ring holds three slots at most
    if (versions.empty()) {
        kt::MessageBox(this, QStringLiteral("Восстановить из резервной копии"),
                       QStringLiteral("Рядом с базой нет резервных копий."),
                       kt::MsgIcon::kInformation, kt::MsgButtons::kOk);
        return;
    }
    const kelvane::BackupVersion* version = ChooseVersion(this, versions);
    // The null test must come first, since the question dereferences the version. Unattended is
    // asked after both boxes because the run may have become so while one was open.
    if (version == nullptr || !ConfirmVersion(this, *version) || kt::Unattended())
        return;
    // Read into a local, so a version with another key or a damaged one cannot disturb the cards
    // in use.
    Cards restored;
    if (!Opened(this,
                kelvane::ReadBackupCards(*version, session.dbPath, session.dbName, session.dbKey,
                                         restored),
                *version))
        return;
    // Wiped before the move, which would otherwise release the old cards' memory with their text
    // still in it.
    kelvane::Wipe(session.karts);
    session.karts = std::move(restored);
    // The recorded deletions were made among the old cards and carry their ids, which may name
    // other sections in the restored set.
    session.deletedItems.Clear();
    // The shown card is known by its id, so it is let go before the tree is built from the new
    // cards.
    ShowNoCard();
    BuildTree();
    MarkModified();
    // The recovery file takes the restored cards as a whole.
    Recovery().Restart();
    Recovery().KeepAllCards();
    StatusBar1->ShowMessage(
        QStringLiteral("Открыта версия от %1; файл базы заменится ею при сохранении")
            .arg(DateOf(*version)),
        0);
    FocusTree();
}
