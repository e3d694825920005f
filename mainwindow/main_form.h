#pragma once

#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/database_lock.h"
#include "store/session.h"
#include "store/settings_file.h"
#include "toolkit/clipboard_wiper.h"
#include "toolkit/edit_actions.h"
#include "toolkit/image_list.h"
#include "toolkit/main_form_base.h"
#include "toolkit/open_dialog.h"
#include "toolkit/string_grid.h"
#include "toolkit/tree_view.h"

class FindBar;
class QAction;
class QCloseEvent;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QWidget;

class RunLock;
class SaveAtExit;
class RecoveryKeeper;
class QTimer;
class SaveBoxes;

namespace kelvane {
struct RecoveredRun;
struct SettingsValues;
}  // namespace kelvane

namespace kt {
class DesktopLockWatch;
class IdleWatch;
class Memo;
class StatusBar;
class ToolButton;
}  // namespace kt

// The main window: the section tree above, the card pane (entries grid and notes) below.
// Constructing it runs FormCreate: settings, the database's lock, password, load, tree.
class TForm1 : public kt::MainForm {
public:
    // exeDir is the directory that holds the settings file, ending in a separator.
    TForm1(Session& session, std::string exeDir);
    ~TForm1() override;

    Session& session;
    const std::string exeDir;

    // Components, each named by its kind and a number.
    kt::ImageList ImageList1;
    QToolBar* ToolBar1 = nullptr;
    kt::ToolButton* ToolButton1 = nullptr;  // add section
    kt::ToolButton* ToolButton2 = nullptr;  // add subsection
    kt::ToolButton* ToolButton8 = nullptr;  // delete section
    kt::ToolButton* ToolButton9 = nullptr;  // keep expansion state
    QWidget* ToolButton3 = nullptr;         // separator
    kt::ToolButton* ToolButton4 = nullptr;  // stay on top
    kt::TreeView* TreeView1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    kt::ToolButton* ToolButton10 = nullptr;  // copy value
    kt::ToolButton* ToolButton5 = nullptr;   // edit mode
    kt::ToolButton* ToolButton7 = nullptr;   // add entry
    kt::ToolButton* ToolButton6 = nullptr;   // delete entry
    kt::StringGrid* StringGrid1 = nullptr;
    kt::Memo* Memo1 = nullptr;
    kt::StatusBar* StatusBar1 = nullptr;
    QMenu* MenuItem1 = nullptr;  // "Правка"
    QMenu* databaseMenu = nullptr;  // "&База": what is done to the database as a whole
    kt::EditActions* ActionList1 = nullptr;
    kt::OpenDialog OpenDialog1;
    // A copied hidden value leaves the clipboard after 30 seconds and when the program ends.
    kt::ClipboardWiper clipboardWiper;

    // Lifecycle.
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void SetModified();
    void ToolButton4Click();

    // Settings file.
    void LoadSettings();
    void SaveSettings();

    // Tree pane.
    void BuildTree();
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton8Click();
    void ToolButton9Click();
    void TreeView1Expanded(kt::TreeNode node);
    void TreeView1Collapsed(kt::TreeNode node);
    void TreeView1EditingEnd(kt::TreeNode node, bool cancel);
    void TreeView1SelectionChanged();

    // Card pane.
    void ShowCard();
    void StringGrid1DrawCell(int aCol, int aRow, QRect aRect, kt::GridCanvas& canvas);
    void StringGrid1Click();
    void StringGrid1DblClick();
    void StringGrid1EditingDone();
    void StringGrid1Enter();
    void StringGrid1ColRowInserted(bool isColumn, int sIndex, int tIndex);
    void Memo1EditingDone();
    void ToolButton5Click();
    void ToolButton6Click();
    void ToolButton7Click();
    void ToolButton10Click();

    // Writes back what the user changed in an open cell editor, caption editor or the notes
    // memo, as if the focus had left it; runs before the shut-down sequence, so closing the
    // window never loses an edit in progress, and an editor that merely has the focus changes
    // nothing.
    void CommitPendingEdits();

    // The selected card, or nullptr when no node is selected or its data value names no card.
    tkart* SelectedCard();

    // Find, hyperlinks, new passwords.
    FindBar* findBar = nullptr;                 // "Найти…" (Ctrl+F) shows it
    QAction* generatePasswordAction = nullptr;  // "Сгенерировать пароль", Ctrl+G
    QAction* undoDeleteAction = nullptr;  // "Отменить удаление", Ctrl+Z outside editors
    // "База": "Открыть другую базу…", "Сохранить" (Ctrl+S), "Восстановить из резервной копии…"
    // (main_form_database_menu.cpp, main_form_restore.cpp).
    QAction* openDatabaseAction = nullptr;
    QAction* saveDatabaseAction = nullptr;
    QAction* restoreBackupAction = nullptr;
    void OpenOtherDatabase();
    void SaveDatabase();
    void RestoreFromBackup();
    // The last deletion of the run taken back (main_form_undo_delete.cpp).
    void UndoDeletion();
    // Opens the value of grid row row when its entry is a hyperlink; false when it is not
    // (byKey: the status bar then says so).
    bool OpenHyperlink(int row, bool byKey);
    void GeneratePassword();  // into the focused value cell's editor
    // After the find selected a section: where in its card text is (main_form_find_match.cpp).
    void ShowFound(const std::string& text);

    // The database's password and format ("База").
    QAction* ChangePasswordAction = nullptr;  // "Сменить &пароль…"
    QAction* EncryptionAction = nullptr;      // "&Шифрование…"
    void ChangePassword();
    void ChooseEncryption();

    // The run's save at exit, with the archive it prepares since the run first became modified.
    SaveAtExit& ExitSave() { return *saveAtExit_; }
    // The recovery file that keeps the run's changes until that save (main_form_recovery.cpp).
    RecoveryKeeper& Recovery();

    // The lock (main_form_lock.cpp): Ctrl+L, the desktop locking the screen or switching the
    // user, and the idle time end the run without ending the program, and the password is
    // asked again.
    QAction* lockAction = nullptr;  // "&Заблокировать", Ctrl+L
    QMenu* idleLockMenu = nullptr;  // "Блокировать при &бездействии": 5, 15, 60 minutes, never
    bool Locked() const;
    // The time without input after which the window locks (the menu's choice in minutes; a
    // test gives a shorter one); zero: never.
    void SetIdleLockInterval(std::chrono::milliseconds interval);

private:
    void CreateComponents();
    void SetUpKeyboard();  // tab order, tool buttons reachable by Tab with their hints
    void SetUpGridKeys();  // Tab in and out of cell editors, copying by key in view mode
    void MarkModified();   // SetModified unless modified is already set
    // The value column follows the window; tool tips of values cut short.
    void FitGridToWindow();

    // Tree pane helpers.
    void FocusTree();  // gives the tree the keyboard focus, as when the window opens
    // With no node selected, the first arrow key, Home or End selects a node at once.
    void WatchTreeKeys();
    QObject* treeKeys_ = nullptr;
    tkart* CardOfNode(kt::TreeNode node);  // nullptr when its data value names no card
    void AddSection(bool underSelected);   // beside the selected section, or under it
    void AttachTreeEvents();               // selection changed, editing ended, expanded, collapsed
    void DetachTreeEvents();
    bool NamedAsParent(std::int32_t id) const;
    std::int32_t NeighbourId(kt::TreeNode node) const;
    void SelectNodeOf(std::int32_t id);

    // Card pane helpers. The pane writes back to the card it last showed, which is not
    // necessarily the selected one any more when an editor closes late.
    tkart* ShownCard();
    tzapkart* ShownEntry(int row);  // the entry of grid row row of the shown card, or nullptr
    void ShowNoCard();
    void CommitGridEditor();
    void CommitTreeEditor();
    void CommitMemo();
    bool InViewMode() const;       // the pencil (ToolButton5) is up
    bool AttrColumnShown() const;  // the grid has its attribute column (column 2)
    void SwitchToViewMode();
    void SwitchToEditMode();
    void AttachViewModeEvents();  // the grid's custom drawing and click handler
    void DetachViewModeEvents();
    void DeleteEntryRow(tkart& card, int row);
    void CopyCurrentValue();
    std::int32_t shownCardId_ = 0;  // data value of the node whose card the pane shows; 0: none

    // Lifecycle helpers.
    // A close the user makes: open editors are written back while they have the focus, then
    // the database is saved, asking when that cannot simply be done; the window stays when
    // the user goes back to it.
    void closeEvent(QCloseEvent* event) override;
    void CreateToolBar1();
    void CreateSplitter1();  // the tree above, the page control below
    void RestoreGeometry(const kelvane::SettingsValues& settings);
    void CreateCardPane();
    void CreateToolBar2();
    void CreateStringGrid1();
    void CreateMainMenu();
    void ConnectEvents();
    void SetDatabasePath(std::string path);  // dbPath, dbDir and dbName

    // Start-up (main_form_start_up.cpp): the database lock before the password, the password, then the
    // messages an earlier run left.
    //
    // A database line 1 names that is not there is asked about (database_choice.cpp):
    // false: the user chose to quit.
    bool FindDatabase();
    // Named in the open dialog this run: new or not, on purpose.
    bool databaseChosen_ = false;
    DatabaseLock& Lock();     // the lock for the database named at start
    bool TakeDatabaseLock();  // false: the user chose to quit
    bool AskPassword();       // true: unlocked
    void ShowNotices();       // once: they are removed when the user has seen them
    void ShowFileWarnings();  // a database open to others, a backup ring that cannot turn

    // Recovery (main_form_recovery.cpp): the lost run offered after the password; what open
    // editors hold handed over as drafts while the user types.
    bool OfferRecovery();  // true: the lost run's cards are in the window
    void RestoreLostRun(kelvane::RecoveredRun& run);
    void KeepLostRunAsCopy(const kelvane::RecoveredRun& run, const std::string& recoveryPath);
    void TellRecovery(const std::string& text);  // on the status bar and stderr
    void SetUpRecovery();
    void TellNotKeptOnDisk(const std::string& reason);
    void DraftTyped();
    void DraftFocusChanged(QWidget* old, QWidget* now);
    void SendDraft();
    std::optional<tkart> CurrentDraft();
    QTimer* draftTimer_ = nullptr;
    QPointer<QLineEdit> draftEditor_;     // the last cell or caption editor watched
    std::unique_ptr<QObject> draftWatch_;  // context of the focus watch
    bool draftSent_ = false;
    bool toldNotKeptOnDisk_ = false;

    // Find, hyperlinks, new passwords.
    void SetUpHyperlinks();
    QAction* CreateGeneratePasswordAction();
    QAction* CreateUndoDeleteAction();
    // Key commands (main_form_key_commands.cpp).
    void SwitchPencil();                  // Ctrl+E
    void EditAttributesOfCurrentEntry();  // Space, F4 in the grid in view mode
    void SwitchPage(bool forward);        // Ctrl+Tab, Ctrl+Shift+Tab in the tree
    void GeneratePasswordByKey();         // Ctrl+G outside a value editor
    void TellViewMode();                  // typing in the grid in view mode
    void AddDatabaseFileItems();
    void AddRestoreItem();
    bool SaveBeforeGoingOn();  // false: the user went back to the window
    QLineEdit* ValueEditor();
    QAction* CreateChangePasswordAction();
    QAction* CreateEncryptionAction();
    // The database is written with key from now on: the run is modified.
    void UseDatabaseKey(const kelvane::DatabaseKey& key);
    std::unique_ptr<QObject> editorWatch_;  // context of the password action's focus watch

    std::unique_ptr<kt::EditActions> actionList_;
    std::unique_ptr<DatabaseLock> dbLock_;
    std::unique_ptr<SaveBoxes> saveBoxes_;
    std::unique_ptr<SaveAtExit> saveAtExit_;

    // The lock (main_form_lock.cpp).
    class LockSteps;
    void CreateLockMenu();
    void SetIdleLockMinutes(std::int32_t minutes);  // the menu's choice, remembered
    bool LoadCards();  // dbLines into karts and the tree; false: no parse
    std::int32_t idleLockMinutes_ = kelvane::kDefaultIdleLockMinutes;
    std::unique_ptr<LockSteps> lockSteps_;
    std::unique_ptr<RunLock> runLock_;
    kt::IdleWatch* idleWatch_ = nullptr;
    kt::DesktopLockWatch* desktopLockWatch_ = nullptr;
};
