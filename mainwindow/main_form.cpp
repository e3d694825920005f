#include "mainwindow/main_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include "dialogs/password_dialog.h"
#include "mainwindow/database_choice.h"
#include "mainwindow/find_bar.h"
#include "mainwindow/grid_modes.h"
#include "mainwindow/import_export.h"
#include "mainwindow/main_form_lock_steps.h"
#include "mainwindow/run_lock.h"
#include "mainwindow/save_at_exit.h"
#include "mainwindow/save_boxes.h"
#include "store/backup.h"
#include "store/card_open.h"
#include "store/card_text.h"
#include "store/database_file.h"
#include "store/paths.h"
#include "store/settings_file.h"
#include "store/shared_file.h"
#include "store/text_digest.h"
#include "store/wipe.h"
#include "toolkit/application.h"
#include "toolkit/guard.h"
#include "toolkit/memo.h"
#include "toolkit/run_state.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

constexpr int kClientWidth = 240;
constexpr int kClientHeight = 392;
constexpr int kToolBarHeight = 24;
constexpr int kTreeHeight = 158;
constexpr int kSplitterHeight = 10;
constexpr int kPageControlHeight = 177;
constexpr int kStatusBarHeight = 23;
constexpr int kStatusPanelWidth = 50;
constexpr int kToolBar2Width = 30;
constexpr int kIconSize = 16;
constexpr int kDefaultColWidth = 79;
constexpr int kDefaultRowHeight = 20;
// A column wider than this is taken as this wide: a damaged settings line must not make the
// grid's geometry overflow.
constexpr int kMaxColWidth = 10000;
// The least window, page control and tree that the settings file may ask for.
constexpr int kMinFormWidth = 160;
constexpr int kMinFormHeight = 200;
constexpr int kMinPageControlHeight = 60;
constexpr int kMinTreeHeight = 40;

constexpr const char* kDefaultDbName = "my.kvd";

// Tool buttons are no stops of the keyboard focus, so the tree is the first control that
// takes it when the window opens.
void AddButton(QToolBar* bar, QWidget* button) {
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
}

QToolBar* NewToolBar(QWidget* parent, Qt::Orientation orientation) {
    auto* bar = new QToolBar(parent);
    bar->setOrientation(orientation);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(kIconSize, kIconSize));
    return bar;
}

// A column width from the settings file; a negative one means the grid's default width.
int ColumnWidthFromSettings(std::int32_t width) {
    if (width < 0)
        return kDefaultColWidth;
    return std::min<int>(width, kMaxColWidth);
}

}  // namespace

TForm1::TForm1(Session& runSession, std::string dir) : session(runSession), exeDir(std::move(dir)) {
    CreateComponents();
    saveBoxes_ = std::make_unique<SaveBoxes>(this, OpenDialog1.filters);
    saveAtExit_ = std::make_unique<SaveAtExit>(session, exeDir, *saveBoxes_,
                                               [this]() -> DatabaseLock& { return Lock(); });
    SetUpRecovery();
    OnShow.Attach([this] { FormShow(); });
    OnDestroy.Attach([this] { FormDestroy(); });

    // Without settings or a password the run has nothing to work on: after the error box
    // the window ends the program at its first showing, writing nothing.
    bool created = false;
    kt::Guarded([&] {
        FormCreate();
        created = true;
    });
    if (!created)
        setEnabled(false);
}

TForm1::~TForm1() {
    Destroy();
}

// ---- Window frame ----

void TForm1::CreateComponents() {
    setWindowTitle(QString::fromUtf8(kt::kApplicationTitle));
    setContextMenuPolicy(Qt::NoContextMenu);  // the tool bar cannot be hidden

    CreateToolBar1();

    TreeView1 = new kt::TreeView;
    CreateCardPane();

    CreateSplitter1();
    setCentralWidget(Splitter1);

    StatusBar1 = new kt::StatusBar(this, kStatusPanelWidth);
    StatusBar1->setFixedHeight(kStatusBarHeight);
    setStatusBar(StatusBar1);

    CreateMainMenu();

    OpenDialog1.title = QStringLiteral("Укажите файл базы паролей или напишите новое имя");
    OpenDialog1.defaultExt = QStringLiteral("kvd");
    OpenDialog1.filters = {QStringLiteral("Kelvane (*.kvd)"), QStringLiteral("Все файлы (*)")};
    OpenDialog1.initialDir = QString::fromStdString(exeDir);

    ConnectEvents();

    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    SetUpKeyboard();
    SetUpHyperlinks();
    FitGridToWindow();
}

void TForm1::CreateSplitter1() {
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setHandleWidth(kSplitterHeight);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(TreeView1);
    Splitter1->addWidget(PageControl1);
    Splitter1->setStretchFactor(0, 1);  // the tree takes what the page control leaves
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({kTreeHeight, kPageControlHeight});
}

void TForm1::CreateToolBar1() {
    ToolBar1 = NewToolBar(this, Qt::Horizontal);
    ToolBar1->setFixedHeight(kToolBarHeight);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    ToolButton1 = new kt::ToolButton(ToolBar1, QStringLiteral("Добавить раздел"), ImageList1,
                                     kt::kImageNewFolder);
    ToolButton2 = new kt::ToolButton(ToolBar1, QStringLiteral("Добавить подраздел"), ImageList1,
                                     kt::kImageIndent);
    ToolButton8 = new kt::ToolButton(
        ToolBar1,
        QStringLiteral("Удаление ветки\r\nнельзя удалить ветку, у которой есть зависимые ветки"),
        ImageList1, kt::kImageCross);
    ToolButton9 = new kt::ToolButton(
        ToolBar1, QStringLiteral("Сохранить состояние развёрнутых/свёрнутых элементов"), ImageList1,
        kt::kImageExpansion);
    ToolButton4 =
        new kt::ToolButton(ToolBar1, QStringLiteral("Поверх всех окон"), ImageList1, kt::kImagePin,
                           /*checkStyle=*/true);

    AddButton(ToolBar1, ToolButton1);
    AddButton(ToolBar1, ToolButton2);
    AddButton(ToolBar1, ToolButton8);
    AddButton(ToolBar1, ToolButton9);
    ToolButton3 = new QWidget(ToolBar1);
    ToolButton3->setFixedWidth(10);
    AddButton(ToolBar1, ToolButton3);
    AddButton(ToolBar1, ToolButton4);
}

void TForm1::CreateCardPane() {
    PageControl1 = new QTabWidget;

    TabSheet1 = new QWidget;
    CreateToolBar2();
    CreateStringGrid1();
    auto* cardLayout = new QHBoxLayout(TabSheet1);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(ToolBar2);
    cardLayout->addWidget(StringGrid1);

    TabSheet2 = new QWidget;
    Memo1 = new kt::Memo(TabSheet2);
    auto* notesLayout = new QVBoxLayout(TabSheet2);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->addWidget(Memo1);

    PageControl1->addTab(TabSheet1, QStringLiteral("Карточка"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Заметки"));
    PageControl1->setCurrentWidget(TabSheet1);
}

void TForm1::CreateToolBar2() {
    ToolBar2 = NewToolBar(TabSheet1, Qt::Vertical);
    ToolBar2->setFixedWidth(kToolBar2Width);
    ToolButton10 = new kt::ToolButton(
        ToolBar2, QStringLiteral("Копировать значение в буфер обмена"), ImageList1, kt::kImageCopy);
    ToolButton5 =
        new kt::ToolButton(ToolBar2, QStringLiteral("Редактировать"), ImageList1, kt::kImagePencil,
                           /*checkStyle=*/true);
    ToolButton7 =
        new kt::ToolButton(ToolBar2, QStringLiteral("Добавить"), ImageList1, kt::kImagePlus);
    ToolButton6 =
        new kt::ToolButton(ToolBar2, QStringLiteral("Удалить"), ImageList1, kt::kImageMinus);
    AddButton(ToolBar2, ToolButton10);
    AddButton(ToolBar2, ToolButton5);
    AddButton(ToolBar2, ToolButton7);
    AddButton(ToolBar2, ToolButton6);
    ToolButton7->setEnabled(false);
    ToolBar2->setEnabled(false);
}

void TForm1::CreateStringGrid1() {
    StringGrid1 = new kt::StringGrid(TabSheet1);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(kDefaultColWidth);
    // Header captions start at the left edge, so a narrow column shows their beginning.
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Rows as low as the text allows, never lower than 20 pixels: in a row that low, the text
    // the pane draws at the top of its own cells stands where the grid puts that of the others.
    const int rowHeight = std::max(kDefaultRowHeight, StringGrid1->fontMetrics().height() + 4);
    StringGrid1->verticalHeader()->setMinimumSectionSize(rowHeight);
    StringGrid1->verticalHeader()->setDefaultSectionSize(rowHeight);
    StringGrid1->SetColCount(3);
    StringGrid1->SetRowCount(2);
    StringGrid1->SetOptions(grid_modes::kViewOptions);
    StringGrid1->setToolTip(QStringLiteral("Двойной клик - копировать в буфер обмена"));
}

void TForm1::CreateMainMenu() {
    actionList_ = std::make_unique<kt::EditActions>(this);
    ActionList1 = actionList_.get();
    databaseMenu = menuBar()->addMenu(QStringLiteral("&База"));
    AddDatabaseFileItems();
    AddImportExportItems(*this);
    databaseMenu->addSeparator();
    databaseMenu->addAction(CreateChangePasswordAction());
    databaseMenu->addAction(CreateEncryptionAction());
    databaseMenu->addSeparator();
    MenuItem1 = menuBar()->addMenu(QStringLiteral("Правка"));
    MenuItem1->addAction(ActionList1->EditCopy1);
    MenuItem1->addAction(ActionList1->EditCut1);
    MenuItem1->addAction(ActionList1->EditPaste1);
    MenuItem1->addAction(ActionList1->EditSelectAll1);
    MenuItem1->addAction(ActionList1->EditDelete1);
    MenuItem1->addAction(ActionList1->EditUndo1);
    MenuItem1->addAction(CreateUndoDeleteAction());
    findBar = new FindBar(*this, *TreeView1, session.karts);
    findBar->showFound = [this](const std::string& text) { ShowFound(text); };
    MenuItem1->addAction(findBar->findAction);
    MenuItem1->addAction(CreateGeneratePasswordAction());
    CreateLockMenu();
}

void TForm1::ConnectEvents() {
    ToolButton1->OnClick.Attach([this] { ToolButton1Click(); });
    ToolButton2->OnClick.Attach([this] { ToolButton2Click(); });
    ToolButton8->OnClick.Attach([this] { ToolButton8Click(); });
    ToolButton9->OnClick.Attach([this] { ToolButton9Click(); });
    ToolButton4->OnClick.Attach([this] { ToolButton4Click(); });

    AttachTreeEvents();

    ToolButton10->OnClick.Attach([this] { ToolButton10Click(); });
    ToolButton5->OnClick.Attach([this] { ToolButton5Click(); });
    ToolButton7->OnClick.Attach([this] { ToolButton7Click(); });
    ToolButton6->OnClick.Attach([this] { ToolButton6Click(); });

    AttachViewModeEvents();  // the grid starts in view mode
    StringGrid1->OnDblClick.Attach([this] { StringGrid1DblClick(); });
    StringGrid1->OnEditingDone.Attach([this] { StringGrid1EditingDone(); });
    StringGrid1->OnEnter.Attach([this] { StringGrid1Enter(); });
    StringGrid1->OnColRowInserted.Attach([this](bool isColumn, int sIndex, int tIndex) {
        StringGrid1ColRowInserted(isColumn, sIndex, tIndex);
    });
    Memo1->OnEditingDone.Attach([this] { Memo1EditingDone(); });
}

// ---- Start-up ----

void TForm1::FormCreate() {
    session.dbLines.clear();

    LoadSettings();
    // The window's enabled state records whether the database was unlocked: a locked window
    // refuses all input, and its show and destroy handlers read it.
    setEnabled(!kt::Unattended() && FindDatabase() && TakeDatabaseLock() && AskPassword());

    StringGrid1->setColumnWidth(2, grid_modes::kAttrColumnWidth);
    StringGrid1->SetCell(0, 0, "Поле");
    StringGrid1->SetCell(1, 0, "Значение");
    StringGrid1->SetCell(2, 0, grid_modes::kAttrHeader);

    if (!isEnabled())
        return;
    ShowNotices();
    ShowFileWarnings();
    LoadCards();
}

// Also at an unlock. Nothing to parse (a new database) is no failure; lines that do not
// parse lock the window.
bool TForm1::LoadCards() {
    if (session.dbLines.empty()) {
        if (OfferRecovery())
            BuildTree();
        return true;
    }
    const kelvane::OpenedCards opened =
        kelvane::ParseCardsDigested(std::move(session.dbLines), session.karts);
    session.cardText = opened.cardText;
    const bool parsed = !opened.parseError;
    if (!parsed) {
        setEnabled(false);
        ShowBadPasswordBox(this);
    }
    kelvane::Wipe(session.dbLines);  // the plaintext of the database
    if (isEnabled())
        OfferRecovery();
    BuildTree();
    return parsed;
}

// Shown until the next message.
void TForm1::ShowFileWarnings() {
    QStringList warnings;
    // The cipher is weak: a file others can read is a secret others can read.
    if (kelvane::IsOpenToOthers(session.dbPath))
        warnings << QString::fromStdString(kelvane::OpenedOpenToOthersNotice(session.dbPath));
    if (const std::optional<std::string> problem = kelvane::BackupRingProblem(session.dbDir))
        warnings << QString::fromStdString(*problem);
    // A save replaces the file by a rename: another owner's file becomes this user's, and a
    // file with other hard links is split from them.
    if (const std::optional<std::string> shared = kelvane::SharedFileNotice(session.dbPath))
        warnings << QString::fromStdString(*shared);
    if (!warnings.isEmpty())
        StatusBar1->ShowMessage(warnings.join(QStringLiteral("; ")), 0);
}

void TForm1::SetDatabasePath(std::string path) {
    kelvane::SetDatabasePath(session, std::move(path));
}

void TForm1::FormShow() {
    if (!isEnabled()) {
        OnDestroy.Detach();
        // Closed from the message loop: a close before the loop runs could not end it.
        QTimer::singleShot(0, this, [this] { close(); });
    }
    OnShow.Detach();
}

// ---- Shut-down ----

void TForm1::closeEvent(QCloseEvent* event) {
    if (isEnabled()) {
        kt::Guarded([this] { CommitPendingEdits(); });
        bool closing = kt::Unattended();  // the end request's own save follows the close
        if (!closing)
            kt::Guarded([&] { closing = saveAtExit_->AtClose(); });
        if (!closing) {
            event->ignore();
            return;
        }
        if (saveAtExit_->CleanEnd())
            saveAtExit_->EndRecovery();
    }
    kt::MainForm::closeEvent(event);
}

// A locked run writes nothing. An unlocked one writes the settings, and the database unless
// the close saved it already.
void TForm1::FormDestroy() {
    if (isEnabled()) {
        kt::Guarded([this] { CommitPendingEdits(); });
        clipboardWiper.Wipe();
        // A settings file that cannot be written must not cost the user the edits of the run.
        kt::Guarded([this] { SaveSettings(); });
        saveAtExit_->Unattended();
    }
    saveAtExit_->EndRecovery();
    saveAtExit_->DropPreparedBackup();
    if (dbLock_)
        dbLock_->Release();
}

// ---- Modified marker and stay on top ----

void TForm1::SetModified() {
    StatusBar1->SetPanelText(0, QStringLiteral("*"));
    session.modified = true;
    // The save at exit will replace the file read at start, which it archives first: the
    // archive is made now, while the user works.
    saveAtExit_->PrepareBackup();
}

void TForm1::MarkModified() {
    if (findBar)
        findBar->CardsEdited();
    if (!session.modified)
        SetModified();
}

void TForm1::ToolButton4Click() {
    SetStayOnTop(ToolButton4->isChecked());
}

// ---- Settings file ----

// The settings file is written only once its content is complete, after the open dialog: a
// first start cut short there (killed, crashed, ended) leaves no file, or an empty one from
// an earlier version, and the next start is a first start again.
void TForm1::LoadSettings() {
    const std::string path = kelvane::SettingsPath(exeDir);
    if (kelvane::SettingsFileMissing(path)) {
        if (database_choice::ChooseFile(this, OpenDialog1)) {
            SetDatabasePath(OpenDialog1.FileName());
            databaseChosen_ = true;
        } else {
            SetDatabasePath(exeDir + kDefaultDbName);
        }
        if (kt::Unattended())
            return;  // the dialog was ended with the program: nothing was chosen
        kelvane::SettingsValues firstRun;
        firstRun.dbPath = session.dbPath;
        kelvane::WriteSettingsFile(path, firstRun);
        return;
    }
    const kelvane::SettingsValues settings = kelvane::ReadSettings(path);
    // An empty line 1 names the default database from the start, so that the password
    // dialog opens that file when there is one instead of a new database replacing it.
    SetDatabasePath(settings.dbPath.empty() ? exeDir + kDefaultDbName : settings.dbPath);
    RestoreGeometry(settings);
    SetIdleLockMinutes(settings.idleLockMinutes);
    StringGrid1->setColumnWidth(0, ColumnWidthFromSettings(settings.col0Width));
    StringGrid1->setColumnWidth(1, ColumnWidthFromSettings(settings.col1Width));
}

// The window comes back at the size it was left, when the settings hold a size that fits the
// screen; anything else (not a number, too small, larger than the screen) keeps the design
// size, and so do the values a first run writes before any window was shown. These lines
// never stop the start.
void TForm1::RestoreGeometry(const kelvane::SettingsValues& settings) {
    if (!settings.windowSized)
        return;
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QSize available = screen->availableGeometry().size();
    const std::int32_t w = settings.formWidth;
    const std::int32_t h = settings.formHeight;
    if (w < kMinFormWidth || w > available.width() || h < kMinFormHeight || h > available.height())
        return;
    resize(w, h);
    move(screen->availableGeometry().center() - rect().center());
    if (layout())
        layout()->activate();  // lays the panes out at the new size before the splitter moves

    const std::int32_t pageHeight = settings.pageControlHeight;
    const int room = Splitter1->height();
    if (pageHeight >= kMinPageControlHeight && pageHeight <= room - kMinTreeHeight)
        Splitter1->setSizes({room - pageHeight - Splitter1->handleWidth(), pageHeight});
}

void TForm1::SaveSettings() {
    kelvane::SettingsValues values;
    values.dbPath = session.dbPath;
    values.formWidth = width();
    values.formHeight = height();
    values.pageControlHeight = PageControl1->height();
    values.col0Width = StringGrid1->columnWidth(0);
    values.col1Width = StringGrid1->columnWidth(1);
    values.idleLockMinutes = idleLockMinutes_;
    kelvane::WriteSettingsFile(kelvane::SettingsPath(exeDir), values);
}
