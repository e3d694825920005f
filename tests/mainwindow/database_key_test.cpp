// The database's password and format from the menu "База": the password changed, the format
// converted both ways, each written at the end of the run while older backups keep the old
// password; a damaged modern file refused at start with the file and the ring untouched.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/change_password_dialog.h"
#include "dialogs/encryption_dialog.h"
#include "store/card_text.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/kdf_tuning.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using kelvane::DatabaseFormat;
using kt::MessageBoxScript::ShownBoxes;

// Lets the window's timers and the recovery journal's thread work for a while.
void Pass(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

const char* Name(DatabaseFormat format) {
    return format == DatabaseFormat::kModern ? "modern" : "classic";
}

class DatabaseKeyTest : public MainWindowFixture {
protected:
    // A database of karts in format, opened with password.
    void WriteIn(DatabaseFormat format, const std::string& path, const Cards& karts,
                 const std::string& password) {
        Lines lines = kelvane::SerializeCards(karts);
        kelvane::AddCheckLines(lines);
        kelvane::WriteDatabase(
            path, kelvane::MakeDatabaseKey(format, password, kelvane::kMinimumKdf), lines);
    }

    // The format and cards of the file at path, or nullopt when password does not open it.
    struct Opened {
        DatabaseFormat format;
        Cards karts;
    };
    static std::optional<Opened> Open(const std::string& path, const std::string& password) {
        kelvane::DatabaseKey key;
        Lines lines;
        if (!kelvane::OpenDatabase(path, password, key, lines))
            return std::nullopt;
        Opened opened{key.format, {}};
        kelvane::ParseCards(lines, opened.karts);
        return opened;
    }

    // The item of "База" with this text, triggered as a click on it does.
    void Choose(const QString& text) {
        for (QAction* action : form->databaseMenu->actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
    }

    // Answers the next modal dialog of type T.
    template <typename T>
    void Answer(std::function<void(T&)> answer) {
        context_ = std::make_unique<QObject>();
        QTimer::singleShot(0, context_.get(), [answer] {
            auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answer(*dialog);
            if (dialog->isVisible())
                dialog->reject();  // never hang a test
        });
    }

    // Into this field, clicked first as a user does (offscreen activates no dialog).
    static void TypeInto(QLineEdit* edit, const QString& text) {
        QApplication::setActiveWindow(edit->window());
        QTest::mouseClick(edit, Qt::LeftButton);
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    static void Retype(QLineEdit* edit, const QString& text) {
        edit->clear();
        TypeInto(edit, text);
    }
    static void Enter(QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_Return); }

    const kelvane::ScopedKdfParams fastKdf{kelvane::kMinimumKdf};

private:
    std::unique_ptr<QObject> context_;
};

TEST_F(DatabaseKeyTest, TheMenuItemsStandInTheDatabaseMenu) {
    StartWith(SampleCards());
    QStringList items;
    for (QAction* action : form->databaseMenu->actions())
        if (!action->isSeparator())
            items << action->text();
    EXPECT_TRUE(items.contains(QStringLiteral("Сменить &пароль…")));
    EXPECT_EQ(items.indexOf(QStringLiteral("&Шифрование…")),
              items.indexOf(QStringLiteral("Сменить &пароль…")) + 1);
}

// The current password is asked first (a wrong one refused), the new one twice (a mismatch
// refused); a run whose only change is the password is written, in the database's format,
// and the backup of the old file still opens with the old password.
TEST_F(DatabaseKeyTest, TheChangedPasswordIsWrittenInTheDatabasesFormat) {
    for (const DatabaseFormat format : {DatabaseFormat::kClassic, DatabaseFormat::kModern}) {
        SCOPED_TRACE(Name(format));
        kt::MessageBoxScript::Reset();
        WriteSettings(DefaultDbPath());
        std::filesystem::remove(Slot(1));
        WriteIn(format, DefaultDbPath(), SampleCards(), "secret");
        const std::string before = ReadBytes(DefaultDbPath());
        Start("secret");
        ASSERT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->StatusBar1->PanelText(0).isEmpty());

        Answer<ChangePasswordDialog>([](ChangePasswordDialog& dialog) {
            TypeInto(dialog.CurrentEdit, QStringLiteral("wrong"));
            TypeInto(dialog.NewEdit, QStringLiteral("новый"));
            TypeInto(dialog.RepeatEdit, QStringLiteral("новый"));
            Enter(dialog.RepeatEdit);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.CurrentEdit->selectedText(), QStringLiteral("wrong"));
            Retype(dialog.CurrentEdit, QStringLiteral("secret"));
            Retype(dialog.RepeatEdit, QStringLiteral("новыи"));
            Enter(dialog.RepeatEdit);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.RepeatEdit->text().isEmpty());
            EXPECT_EQ(dialog.NewEdit->selectedText(), QStringLiteral("новый"));
            TypeInto(dialog.RepeatEdit, QStringLiteral("новый"));
            Enter(dialog.RepeatEdit);
        });
        Choose(QStringLiteral("Сменить &пароль…"));
        ASSERT_EQ(ShownBoxes().size(), 2u);
        EXPECT_EQ(ShownBoxes()[0].text, QStringLiteral("Текущий пароль введён неверно"));
        EXPECT_EQ(ShownBoxes()[1].text, QStringLiteral("Новые пароли не совпадают. Введите новый "
                                                       "пароль и повторите его ещё раз."));
        EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("*"));
        EXPECT_EQ(ReadBytes(DefaultDbPath()), before) << "nothing is written before the end";
        Exit();

        EXPECT_FALSE(Open(DefaultDbPath(), "secret").has_value());
        const std::optional<Opened> saved = Open(DefaultDbPath(), "новый");
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->format, format);
        EXPECT_EQ(saved->karts, SampleCards());
        EXPECT_EQ(ArchiveMember(Slot(1), "my.kvd"), before);
        form.reset();
    }
}

// Classic to modern and back, each through the dialog with the database's password, each
// written at the end of its run; the backups keep the format they were written in.
TEST_F(DatabaseKeyTest, ConversionBothWays) {
    WriteSettings(DefaultDbPath());
    WriteIn(DatabaseFormat::kClassic, DefaultDbPath(), SampleCards(), "secret");
    const std::string classic = ReadBytes(DefaultDbPath());
    for (const DatabaseFormat target : {DatabaseFormat::kModern, DatabaseFormat::kClassic}) {
        SCOPED_TRACE(Name(target));
        kt::MessageBoxScript::Reset();
        const std::string before = ReadBytes(DefaultDbPath());
        Start("secret");
        ASSERT_TRUE(form->isEnabled());
        Answer<EncryptionDialog>([target](EncryptionDialog& dialog) {
            const bool toModern = target == DatabaseFormat::kModern;
            EXPECT_EQ(dialog.FormatLabel->text().contains(QStringLiteral("классический")),
                      toModern);
            EXPECT_EQ(dialog.AdviceLabel->text().contains(QStringLiteral("Внимание")), !toModern);
            EXPECT_EQ(dialog.ConvertButton->text(),
                      toModern ? QStringLiteral("Преобразовать в &современный")
                               : QStringLiteral("Преобразовать в &классический"));
            TypeInto(dialog.PasswordEdit, QStringLiteral("Secret"));
            Enter(dialog.PasswordEdit);
            EXPECT_TRUE(dialog.isVisible());
            Retype(dialog.PasswordEdit, QStringLiteral("secret"));
            Enter(dialog.PasswordEdit);
        });
        Choose(QStringLiteral("&Шифрование…"));
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(ShownBoxes()[0].text, QStringLiteral("Пароль базы введён неверно"));
        EXPECT_EQ(session.dbKey.format, target);
        EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("*"));
        Exit();
        const std::optional<Opened> saved = Open(DefaultDbPath(), "secret");
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->format, target);
        EXPECT_EQ(saved->karts, SampleCards());
        EXPECT_EQ(kelvane::IsModernDatabase(ReadBytes(DefaultDbPath())),
                  target == DatabaseFormat::kModern);
        form.reset();
        session = Session{};
        // The ring holds the file as it was before this run, in its own format.
        bool archived = false;
        for (int n = 1; n <= 3; ++n)
            archived = archived || ArchiveMember(Slot(n), "my.kvd") == before;
        EXPECT_TRUE(archived);
    }
    EXPECT_NE(ReadBytes(DefaultDbPath()), classic) << "a fresh salt line";
}

// A modern database stays modern through a run that edits its cards.
TEST_F(DatabaseKeyTest, AModernDatabaseKeepsItsFormatThroughASave) {
    WriteSettings(DefaultDbPath());
    WriteIn(DatabaseFormat::kModern, DefaultDbPath(), SampleCards(), "secret");
    Start("secret");
    ASSERT_TRUE(form->isEnabled());
    session::Click(form->ToolButton1);  // a new section
    Exit();
    const std::optional<Opened> saved = Open(DefaultDbPath(), "secret");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->format, DatabaseFormat::kModern);
    EXPECT_EQ(saved->karts, SampleWithNewSection());
    EXPECT_TRUE(kelvane::IsModernDatabase(*ArchiveMember(Slot(1), "my.kvd")));
}

// Another program changed a modern database meanwhile and the user keeps both: the copy of the
// run's cards is modern too, under the run's key.
TEST_F(DatabaseKeyTest, AKeptCopyOfAModernDatabaseIsModern) {
    WriteSettings(DefaultDbPath());
    WriteIn(DatabaseFormat::kModern, DefaultDbPath(), SampleCards(), "secret");
    Start("secret");
    ASSERT_TRUE(form->isEnabled());
    session::Click(form->ToolButton1);
    WriteIn(DatabaseFormat::kModern, DefaultDbPath(), OtherVersion(), "secret");
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);  // "Сохранить обе версии"
    Exit();
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(ExeDir()))
        if (entry.path().filename().string().starts_with("my (копия "))
            copies.push_back(entry.path().string());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(kelvane::IsModernDatabase(ReadBytes(copies[0])));
    const std::optional<Opened> copy = Open(copies[0], "secret");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->karts, SampleWithNewSection());
}

// A changed byte anywhere in a modern file: the start refuses it (the damage told, or the
// password refused), the window stays locked, and neither the file nor the ring changes.
TEST_F(DatabaseKeyTest, AChangedModernFileIsRefusedAtStartAndNothingIsWritten) {
    WriteSettings(DefaultDbPath());
    WriteIn(DatabaseFormat::kModern, DefaultDbPath(), SampleCards(), "secret");
    const std::string written = ReadBytes(DefaultDbPath());
    for (const std::size_t at :
         {std::size_t{3}, std::size_t{13}, std::size_t{30}, std::size_t{50}, std::size_t{80},
          std::size_t{100}, std::size_t{120}, written.size() - 1}) {
        SCOPED_TRACE("byte " + std::to_string(at));
        kt::MessageBoxScript::Reset();
        std::string changed = written;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        WriteBytes(DefaultDbPath(), changed);
        Start("secret");
        EXPECT_FALSE(form->isEnabled());
        ASSERT_EQ(ShownBoxes().size(), 1u);
        const QString text = ShownBoxes()[0].text;
        EXPECT_TRUE(text.contains(QStringLiteral("повреждён"))) << text.toStdString();
        Exit();
        form.reset();
        session = Session{};
        EXPECT_EQ(ReadBytes(DefaultDbPath()), changed);
        for (int n = 1; n <= 3; ++n)
            EXPECT_FALSE(Exists(Slot(n))) << n;
    }
}

// A run killed after its key changed: the database file still holds the key it was read with,
// which the next start asks, until "Сохранить" writes it with the new one; the recovery file
// opens with the key the file holds and Yes brings the edits back, before and after alike.
TEST_F(DatabaseKeyTest, AfterAKeyChangeALostRunIsRestoredWithThePasswordTheFileHolds) {
    struct Case {
        const char* what;
        DatabaseFormat format;
        bool editedBefore;
        std::function<void()> change;
        bool savedAfter = false;  // "Сохранить" after the change: the file takes the new key
        const char* nextStartPassword = "secret";
    };
    const auto changePassword = [this] {
        Answer<ChangePasswordDialog>([](ChangePasswordDialog& dialog) {
            TypeInto(dialog.CurrentEdit, QStringLiteral("secret"));
            TypeInto(dialog.NewEdit, QStringLiteral("новый"));
            TypeInto(dialog.RepeatEdit, QStringLiteral("новый"));
            Enter(dialog.RepeatEdit);
        });
        Choose(QStringLiteral("Сменить &пароль…"));
    };
    const auto convert = [this] {
        Answer<EncryptionDialog>([](EncryptionDialog& dialog) {
            TypeInto(dialog.PasswordEdit, QStringLiteral("secret"));
            Enter(dialog.PasswordEdit);
        });
        Choose(QStringLiteral("&Шифрование…"));
    };
    const Case cases[] = {
        {"password changed, then an edit", DatabaseFormat::kClassic, false, changePassword},
        {"an edit, the password changed, an edit", DatabaseFormat::kClassic, true, changePassword},
        {"modern password changed, then an edit", DatabaseFormat::kModern, false, changePassword},
        {"converted to modern, then an edit", DatabaseFormat::kClassic, false, convert},
        {"an edit, converted to classic, an edit", DatabaseFormat::kModern, true, convert},
        {"an edit, the password changed, saved, an edit", DatabaseFormat::kClassic, true,
         changePassword, true, "новый"},
        {"an edit, converted to modern, saved, an edit", DatabaseFormat::kClassic, true, convert,
         true},
    };
    const std::string recoveryPath = ExeDir() + ".my.kvd.recovery";
    const auto typeNotes = [this](const QString& text) {
        session::ClickNode(form->TreeView1, session::Node(form->TreeView1, 0));
        form->PageControl1->setCurrentIndex(1);
        form->Memo1->setFocus();
        form->Memo1->moveCursor(QTextCursor::End);
        session::Type(form->Memo1, text);
        Pass(900);  // what the editor holds is on disk within a second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kt::MessageBoxScript::Reset();
        WriteSettings(DefaultDbPath());
        WriteIn(c.format, DefaultDbPath(), SampleCards(), "secret");
        std::filesystem::remove(recoveryPath);
        Start("secret");
        ASSERT_TRUE(form->isEnabled());
        if (c.editedBefore)
            typeNotes(QStringLiteral("+до"));
        c.change();
        if (c.savedAfter)
            Choose(QStringLiteral("&Сохранить"));
        Activate();
        typeNotes(QStringLiteral("+после"));
        ASSERT_TRUE(Exists(recoveryPath));
        // What a kill leaves: the database as it was read, the recovery file as it is now.
        const std::string database = ReadBytes(DefaultDbPath());
        const std::string recovery = ReadBytes(recoveryPath);
        Exit();
        form.reset();
        session = Session{};
        WriteBytes(DefaultDbPath(), database);
        WriteBytes(recoveryPath, recovery);

        kt::MessageBoxScript::Reset();
        kt::MessageBoxScript::QueueAnswer(kt::mrYes);
        const std::string password = c.nextStartPassword;
        Start(password);
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_TRUE(ShownBoxes()[0].text.startsWith(QStringLiteral("Восстановить изменения")))
            << ShownBoxes()[0].text.toStdString();
        ASSERT_FALSE(session.karts.empty());
        const std::string expected =
            SampleCards()[0].notes + (c.editedBefore ? "+до" : "") + "+после";
        EXPECT_EQ(session.karts[0].notes, expected);
        Exit();
        form.reset();
        session = Session{};
        const std::optional<Opened> saved = Open(DefaultDbPath(), password);
        ASSERT_TRUE(saved.has_value());
        EXPECT_TRUE(saved->karts[0].notes.starts_with(expected)) << saved->karts[0].notes;
        EXPECT_FALSE(Exists(recoveryPath));
    }
}

}  // namespace
