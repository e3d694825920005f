// The lock: the end of a run without the end of the program. The cards are saved as at a
// close, everything of the database is wiped and released, and the password dialog asks
// again; the database is then read afresh, as at start.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <memory>
#include <unordered_set>
#include <utility>

#include "mainwindow/find_bar.h"
#include "mainwindow/main_form.h"
#include "mainwindow/main_form_lock_steps.h"
#include "mainwindow/recovery_keeper.h"
#include "mainwindow/run_lock.h"
#include "mainwindow/save_at_exit.h"
#include "mainwindow/save_boxes.h"
#include "store/freed_memory.h"
#include "store/wipe.h"
#include "toolkit/clipboard.h"
#include "toolkit/desktop_lock_watch.h"
#include "toolkit/guard.h"
#include "toolkit/idle_watch.h"
#include "toolkit/memo.h"
#include "toolkit/run_state.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

// A lock waits this long for a dialog it closed.
constexpr int kDialogWaitMs = 50;
// What the lock leaves to be freed later (editors deleted by the event loop) is scrubbed
// again once the password dialog is up.
constexpr int kSecondScrubDelayMs = 500;

constexpr std::int32_t kIdleChoices[] = {5, 15, 60, 0};

QString IdleChoiceText(std::int32_t minutes) {
    return minutes == 0 ? QStringLiteral("Никогда") : QStringLiteral("Через %1 минут").arg(minutes);
}

LockCause CauseOf(kt::DesktopLock lock) {
    switch (lock) {
        case kt::DesktopLock::kScreenLocked:
            return LockCause::kScreenLocked;
        case kt::DesktopLock::kSessionLocked:
            return LockCause::kSessionLocked;
        case kt::DesktopLock::kUserSwitched:
            break;
    }
    return LockCause::kUserSwitched;
}

}  // namespace

// The window is shown once the start is over: the password dialog of the start is never
// closed by a lock.
bool TForm1::LockSteps::Unlocked() const {
    return form_.isVisible() && form_.isEnabled() && !kt::Unattended();
}

bool TForm1::LockSteps::ModalOpen() const {
    return QApplication::activeModalWidget() != nullptr;
}

void TForm1::LockSteps::CloseModal() {
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

ViewPlace TForm1::LockSteps::Place() const {
    ViewPlace place;
    if (const kt::TreeNode selected = form_.TreeView1->Selected())
        place.selectedId = kt::TreeView::Data(selected);
    for (const kt::TreeNode node : form_.TreeView1->Nodes()) {
        if (form_.TreeView1->IsExpanded(node))
            place.expandedIds.push_back(kt::TreeView::Data(node));
    }
    place.page = form_.PageControl1->currentIndex();
    return place;
}

// A save that finds no place for the cards keeps them, and the window stays unlocked:
// the lock never costs the user an edit.
bool TForm1::LockSteps::EndRun(bool attended) {
    kt::Guarded([this] { form_.CommitPendingEdits(); });
    bool ended = true;
    if (attended) {
        kt::Guarded([&] { ended = form_.saveAtExit_->AtClose(); });
    } else {
        form_.saveAtExit_->Unattended();
    }
    if (!ended)
        return false;
    if (form_.saveAtExit_->CurrentState() == SaveAtExit::State::kLost) {
        kt::ReportOnStderr(QStringLiteral("не заблокировано: изменения некуда сохранить"));
        form_.StatusBar1->ShowMessage(
            QStringLiteral("Не заблокировано: изменения некуда сохранить"), 0);
        return false;
    }
    kt::Guarded([this] { form_.SaveSettings(); });
    return true;
}

void TForm1::LockSteps::Forget() {
    TForm1& f = form_;
    f.setEnabled(false);
    f.idleWatch_->Pause();
    f.findBar->findText->clear();
    f.findBar->Close();
    f.clipboardWiper.Wipe();
    kt::GiveUpClipboard();  // whatever of ours is still there: a value, a cut text

    if (f.ToolButton5->isChecked()) {  // back to view mode, as a run starts
        f.ToolButton5->setChecked(false);
        f.ToolButton5Click();
    }
    f.DetachTreeEvents();
    f.TreeView1->Clear();
    f.AttachTreeEvents();
    f.ShowNoCard();
    f.Memo1->document()->clearUndoRedoStacks();
    f.ToolBar2->setEnabled(false);
    f.StatusBar1->SetPanelText(0, QString());
    f.StatusBar1->ShowMessage(QString(), 0);

    // The run is over: its recovery file goes with its save, and the next run saves anew.
    f.saveAtExit_->EndRecovery();
    f.saveAtExit_->StartOver();
    f.saveAtExit_->Recovery().StartOver();
    kelvane::WipeSecrets(session());
    session().cardText.reset();
    session().dbIdentity = {};
    session().modified = false;

    // The editors closed above are deleted by the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    kelvane::ScrubFreedMemory();
    QTimer::singleShot(kSecondScrubDelayMs, &f, [] { kelvane::ScrubFreedMemory(); });
}

RunLock::Window::UnlockResult TForm1::LockSteps::Unlock() {
    TForm1& f = form_;
    session().dbLines.clear();
    // As at start: the window is enabled while the password dialog decides.
    f.setEnabled(true);
    if (!f.AskPassword()) {
        f.setEnabled(false);
        return UnlockResult::kCancelled;
    }
    f.ShowNotices();  // where an unattended lock put the changes it could not save over the file
    if (!f.LoadCards())
        return UnlockResult::kUnreadable;
    f.ShowFileWarnings();
    f.idleWatch_->Resume();
    return UnlockResult::kUnlocked;
}

// By positions: a card another program added or removed meanwhile moves what they name.
void TForm1::LockSteps::Restore(const ViewPlace& place) {
    TForm1& f = form_;
    const std::unordered_set<std::int32_t> expanded(place.expandedIds.begin(),
                                                    place.expandedIds.end());
    kt::TreeNode selected = nullptr;
    // The tree comes built as the file says; only what the user changed since is changed.
    for (const kt::TreeNode node : f.TreeView1->Nodes()) {
        const std::int32_t id = kt::TreeView::Data(node);
        const bool wanted = expanded.count(id) != 0;
        if (f.TreeView1->IsExpanded(node) != wanted && f.TreeView1->HasChildren(node))
            f.TreeView1->SetExpanded(node, wanted);
        if (id == place.selectedId)
            selected = node;
    }
    if (selected)
        f.TreeView1->SetCurrent(selected);
    f.PageControl1->setCurrentIndex(place.page);
    f.FocusTree();
}

void TForm1::LockSteps::EndProgram() {
    form_.setEnabled(false);
    if (!kt::Unattended())
        QTimer::singleShot(0, &form_, [this] { form_.close(); });
}

void TForm1::CreateLockMenu() {
    lockSteps_ = std::make_unique<LockSteps>(*this);
    runLock_ =
        std::make_unique<RunLock>(*lockSteps_, [this](std::function<void()> step, bool waiting) {
            QTimer::singleShot(waiting ? kDialogWaitMs : 0, this,
                               [step = std::move(step)] { kt::Guarded(step); });
        });

    databaseMenu->addSeparator();
    lockAction = new QAction(QStringLiteral("&Заблокировать"), this);
    lockAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    lockAction->setShortcutContext(Qt::WindowShortcut);
    connect(lockAction, &QAction::triggered, this, [this] { runLock_->Request(LockCause::kUser); });
    databaseMenu->addAction(lockAction);

    idleLockMenu = databaseMenu->addMenu(QStringLiteral("Блокировать при &бездействии"));
    auto* choices = new QActionGroup(idleLockMenu);
    for (const std::int32_t minutes : kIdleChoices) {
        QAction* choice = idleLockMenu->addAction(IdleChoiceText(minutes));
        choice->setCheckable(true);
        choice->setData(minutes);
        choices->addAction(choice);
        connect(choice, &QAction::triggered, this,
                [this, minutes] { SetIdleLockMinutes(minutes); });
    }

    idleWatch_ = new kt::IdleWatch([this] { runLock_->Request(LockCause::kIdle); }, this);
    desktopLockWatch_ = new kt::DesktopLockWatch(
        [this](kt::DesktopLock lock) { runLock_->Request(CauseOf(lock)); }, this);
    SetIdleLockMinutes(idleLockMinutes_);
}

bool TForm1::Locked() const {
    return runLock_->Locked();
}

void TForm1::SetIdleLockMinutes(std::int32_t minutes) {
    idleLockMinutes_ = minutes;
    for (QAction* choice : idleLockMenu->actions())
        choice->setChecked(choice->data().toInt() == minutes);
    SetIdleLockInterval(std::chrono::minutes(minutes));
}

void TForm1::SetIdleLockInterval(std::chrono::milliseconds interval) {
    idleWatch_->SetInterval(interval);
}
