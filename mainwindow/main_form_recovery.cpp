// The main window's part of the recovery file: the question at start after a run that never
// reached its end, what open editors hold handed over while the user types, and the status
// bar's word when the changes cannot be kept on disk.
#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTimer>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mainwindow/main_form.h"
#include "mainwindow/recovery_questions.h"
#include "mainwindow/save_at_exit.h"
#include "store/card_text.h"
#include "store/database_copy.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/recovery_journal.h"
#include "store/wipe.h"
#include "toolkit/guard.h"
#include "toolkit/run_state.h"
#include "toolkit/memo.h"
#include "toolkit/status_bar.h"
#include "toolkit/string_grid.h"
#include "toolkit/tree_view.h"

namespace {

// What an open editor holds reaches the recovery file at most this long after a keystroke
// (and is on disk well within a second).
constexpr int kDraftDelayMs = 250;

// Wipes the cards of a recovered run when they go.
struct WipedRun {
    kelvane::RecoveredRun run;
    ~WipedRun() { kelvane::Wipe(run.karts); }
};

}  // namespace

RecoveryKeeper& TForm1::Recovery() {
    return saveAtExit_->Recovery();
}

// ---- The lost run, at start ----

// Only a run that holds the database's lock looks: a recovery file may be the journal of a
// live run in another window.
bool TForm1::OfferRecovery() {
    if (!Recovery().Allowed())
        return false;
    WipedRun lost;
    kelvane::RecoveryReadResult result{};
    try {
        if (!kelvane::ReadRecovery(session.dbPath, session.dbKey, result, lost.run))
            return false;
    } catch (const kelvane::IoError& error) {
        Recovery().Allow(false);
        TellRecovery(recovery_questions::UnreadableNotice(error.what()));
        return false;
    }
    const std::string recoveryPath = kelvane::RecoveryPathOf(session.dbPath);
    if (result != kelvane::RecoveryReadResult::kRecovered) {
        Recovery().Allow(false);
        TellRecovery(recovery_questions::NotOpenedNotice(recoveryPath));
        return false;
    }
    const bool restore = recovery_questions::AskToRestore(this, lost.run.start.when);
    if (kt::Unattended()) {
        Recovery().Allow(false);  // the run ends now; the file stays for the next start
        return false;
    }
    if (restore) {
        RestoreLostRun(lost.run);
        return true;
    }
    KeepLostRunAsCopy(lost.run, recoveryPath);
    return false;
}

// The lost run's cards in the window; its save asks, as for any other writer, when the
// database file is not the one that run began from.
void TForm1::RestoreLostRun(kelvane::RecoveredRun& run) {
    kelvane::Wipe(session.karts);
    session.karts = std::move(run.karts);
    session.dbIdentity = run.start.base;
    SetModified();
    Recovery().KeepAllCards();
}

void TForm1::KeepLostRunAsCopy(const kelvane::RecoveredRun& run, const std::string& recoveryPath) {
    Lines lines = kelvane::SerializeCards(run.karts);
    kelvane::AddCheckLines(lines);
    try {
        const std::string copy =
            kelvane::WriteCopy(session.dbDir, session.dbName, session.dbKey, lines, run.start.when);
        kelvane::Wipe(lines);
        kelvane::RemoveRecovery(session.dbPath);
        TellRecovery(recovery_questions::KeptAsCopyNotice(copy));
    } catch (const kelvane::StoreError& error) {
        kelvane::Wipe(lines);
        Recovery().Allow(false);
        TellRecovery(recovery_questions::CopyFailedNotice(recoveryPath, error.what()));
    }
}

void TForm1::TellRecovery(const std::string& text) {
    kt::ReportOnStderr(QString::fromStdString(text));
    StatusBar1->ShowMessage(QString::fromStdString(text), 0);
}

// ---- While the user works ----

void TForm1::SetUpRecovery() {
    Recovery().SetOnFailure([this](const std::string& reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { TellNotKeptOnDisk(reason); }, Qt::QueuedConnection);
    });
    draftTimer_ = new QTimer(this);
    draftTimer_->setSingleShot(true);
    draftTimer_->setInterval(kDraftDelayMs);
    connect(draftTimer_, &QTimer::timeout, this, [this] { kt::Guarded([this] { SendDraft(); }); });
    // A context of its own: it goes with the window's members, before the widget's own
    // destruction moves the focus one last time.
    draftWatch_ = std::make_unique<QObject>();
    connect(Memo1, &QPlainTextEdit::textChanged, draftWatch_.get(), [this] { DraftTyped(); });
    connect(qApp, &QApplication::focusChanged, draftWatch_.get(),
            [this](QWidget* old, QWidget* now) { DraftFocusChanged(old, now); });
}

// Said once a run: the changes are still in the window and the save at exit writes them.
void TForm1::TellNotKeptOnDisk(const std::string& reason) {
    if (toldNotKeptOnDisk_)
        return;
    toldNotKeptOnDisk_ = true;
    TellRecovery(recovery_questions::NotKeptOnDiskNotice(reason));
}

// Not restarted by each keystroke: while the user types, a draft goes every quarter second.
void TForm1::DraftTyped() {
    if (!draftTimer_->isActive())
        draftTimer_->start();
}

void TForm1::DraftFocusChanged(QWidget* old, QWidget* now) {
    auto* edit = qobject_cast<QLineEdit*>(now);
    if (edit && edit != draftEditor_ &&
        (StringGrid1->isAncestorOf(edit) || TreeView1->isAncestorOf(edit))) {
        draftEditor_ = edit;
        connect(edit, &QLineEdit::textEdited, this, [this] { DraftTyped(); });
    }
    const bool leftEditor = old != nullptr && (old == Memo1 || old == draftEditor_);
    if (draftSent_ && leftEditor) {
        // After the editor has written back what it holds, or given it up.
        QTimer::singleShot(0, this, [this] {
            if (draftSent_ && !CurrentDraft()) {
                draftSent_ = false;
                Recovery().DraftEnded();
            }
        });
    }
}

void TForm1::SendDraft() {
    if (std::optional<tkart> draft = CurrentDraft()) {
        Recovery().Draft(*draft);
        kelvane::Wipe(*draft);
        draftSent_ = true;
    }
}

// The card as it would be if the open editor wrote back now: the caption editor of the tree,
// the grid's cell editor, or the notes changed in the memo.
std::optional<tkart> TForm1::CurrentDraft() {
    auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (focused && TreeView1->isAncestorOf(focused)) {
        if (const tkart* card = CardOfNode(TreeView1->Selected())) {
            tkart draft = *card;
            draft.name = focused->text().toStdString();
            return draft;
        }
    }
    if (StringGrid1->Editing()) {
        const int row = StringGrid1->Row();
        if (ShownEntry(row)) {
            tkart draft = *ShownCard();
            tzapkart& entry = draft.entries[static_cast<std::size_t>(row) - 1];
            entry.name = StringGrid1->ShownCell(0, row);
            entry.value = StringGrid1->ShownCell(1, row);
            return draft;
        }
    }
    if (Memo1->document()->isModified()) {
        if (const tkart* card = ShownCard()) {
            tkart draft = *card;
            draft.notes = Memo1->Text();
            return draft;
        }
    }
    return std::nullopt;
}
