// The "База" menu's first items: "Открыть другую базу…", "Сохранить" (Ctrl+S). Both save the
// run's cards as a close does, asking when that cannot simply be done; after the save the run
// goes on from the file written and saves again when there is something new.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <memory>
#include <string>
#include <utility>

#include "dialogs/password_dialog.h"
#include "mainwindow/database_choice.h"
#include "mainwindow/database_lock.h"
#include "mainwindow/find_bar.h"
#include "mainwindow/main_form.h"
#include "mainwindow/save_at_exit.h"
#include "mainwindow/save_questions.h"
#include "store/card_text.h"
#include "store/text_digest.h"
#include "store/wipe.h"
#include "toolkit/guard.h"
#include "toolkit/run_state.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

// The cards of the database next names, read by the password dialog; false when the user
// cancelled it or the lines do not parse (said in the usual box).
bool Unlock(QWidget* owner, Session& next) {
    TForm2 Form2(owner, next.dbPath);
    if (Form2.ShowModal() != kt::mrOK || kt::Unattended())
        return false;
    PasswordResult& unlocked = Form2.Result();
    next.dbKey = unlocked.dbKey;
    next.dbLines = std::move(unlocked.dbLines);
    next.dbIdentity = unlocked.dbIdentity;
    next.modified = unlocked.newDatabase;
    if (next.dbLines.empty())
        return true;
    next.cardText = kelvane::JoinedTextDigest(next.dbLines);
    try {
        kelvane::ParseCards(std::move(next.dbLines), next.karts);
    } catch (...) {
        kelvane::Wipe(next.dbLines);
        ShowBadPasswordBox(owner);
        return false;
    }
    kelvane::Wipe(next.dbLines);
    return true;
}

}  // namespace

void TForm1::AddDatabaseFileItems() {
    openDatabaseAction = databaseMenu->addAction(QStringLiteral("&Открыть другую базу…"));
    connect(openDatabaseAction, &QAction::triggered, this,
            [this] { kt::Guarded([this] { OpenOtherDatabase(); }); });
    saveDatabaseAction = databaseMenu->addAction(QStringLiteral("&Сохранить"));
    saveDatabaseAction->setShortcut(QKeySequence::Save);
    connect(saveDatabaseAction, &QAction::triggered, this,
            [this] { kt::Guarded([this] { SaveDatabase(); }); });
    AddRestoreItem();
    databaseMenu->addSeparator();
}

// What the save of a run in progress gives; true when the run may leave its cards behind.
bool TForm1::SaveBeforeGoingOn() {
    CommitPendingEdits();
    switch (saveAtExit_->SaveNow()) {
        case SaveAtExit::MidRunResult::kSaved:
            StatusBar1->SetPanelText(0, QString());
            return true;
        case SaveAtExit::MidRunResult::kElsewhere:
            StatusBar1->ShowMessage(
                QStringLiteral("Изменения записаны в отдельный файл рядом с базой"));
            return true;
        case SaveAtExit::MidRunResult::kGivenUp:
            return true;
        case SaveAtExit::MidRunResult::kBack:
            break;
    }
    return false;
}

void TForm1::SaveDatabase() {
    CommitPendingEdits();
    if (!session.modified) {
        StatusBar1->ShowMessage(QStringLiteral("Нет изменений для сохранения"));
        return;
    }
    if (saveAtExit_->SaveNow() == SaveAtExit::MidRunResult::kSaved) {
        StatusBar1->SetPanelText(0, QString());
        const std::string& ring = saveAtExit_->RingNote();
        StatusBar1->ShowMessage(
            ring.empty() ? QStringLiteral("Сохранено")
                         : QStringLiteral("Сохранено; %1").arg(QString::fromStdString(ring)),
            0);
    }
}

// The run's cards are saved first; the other database then takes the window's place only
// once its password opened it: cancelled anywhere, the window keeps the database it had.
void TForm1::OpenOtherDatabase() {
    if (!SaveBeforeGoingOn())
        return;
    if (!database_choice::ChooseFile(this, OpenDialog1))
        return;
    Session next;
    kelvane::SetDatabasePath(next, OpenDialog1.FileName());
    auto nextLock = std::make_unique<DatabaseLock>(next.dbPath);
    if (nextLock->Take() == DatabaseLock::Outcome::kHeld &&
        (save_questions::AskWhenLocked(this, next.dbPath, nextLock->HolderPid()) !=
             save_questions::LockAnswer::kOpenAnyway ||
         kt::Unattended())) {
        return;
    }
    if (!Unlock(this, next))
        return;

    clipboardWiper.Wipe();
    saveAtExit_->StartOnOtherDatabase();
    if (dbLock_)
        dbLock_->Release();
    dbLock_ = std::move(nextLock);
    session = std::move(next);
    StatusBar1->SetPanelText(0, QString());
    ShowNoCard();
    BuildTree();
    if (findBar)
        findBar->CardsEdited();
    if (session.modified)
        SetModified();
    ShowFileWarnings();
    FocusTree();
}
