/*
 * Runs the main window inside a temporary directory and gives tests the helpers to prepare and
 * inspect its files. SetUp points XDG_DATA_HOME below that directory and switches message boxes
 * and the open dialog to scripts; TearDown undoes the environment change even when a test never
 * started a window. Files have to be written before Start, since the window loads them while it is
 * constructed. Start queues the password answers first and builds the form on the shared session,
 * which tests then read directly. The database helpers go through the store's own serializer and
 * cipher, so files made here have the program's format.
 */
#include "tests/mainwindow/main_window_fixture.h"

#include <sys/stat.h>
#include <zip.h>
#include <QApplication>
#include <QCoreApplication>
#include <fstream>
#include <iterator>

#include "store/backup.h"
#include "store/card_text.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/lines.h"
#include "store/settings_file.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"
#include "toolkit/run_state.h"

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. The int{} makes attr print as a number, where a byte type would come out as a raw
// character.
void PrintTo(const tzapkart& entry, std::ostream* out) {
    *out << "{" << testing::PrintToString(entry.name) << ", " << testing::PrintToString(entry.value)
         << ", attr " << int{entry.attr} << "}";
}

// Begins with a line break so that each card of a printed list stands on its own line; the entries
// go through the overload above.
void PrintTo(const tkart& card, std::ostream* out) {
    *out << "\n  card " << card.id << " parent " << card.parent << " "
         << testing::PrintToString(card.name) << (card.expanded ? " expanded" : " collapsed")
         << " notes " << testing::PrintToString(card.notes) << " entries "
         << testing::PrintToString(card.entries);
}

void MainWindowFixture::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    exeDir_ = dir_.path().toStdString() + "/";
    dataHomeBefore_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(DataHome()));
    kt::MessageBoxScript::Enable();
    kt::MessageBoxScript::Reset();
    kt::OpenDialogScript::Enable();
    kt::OpenDialogScript::Reset();
}

void MainWindowFixture::TearDown() {
    // The form goes before the timer context and the scripts, so nothing it does while closing
    // meets a half-dismantled setup.
    if (form)
        form->Destroy();
    form.reset();
    // Drops a password answer still queued, which would otherwise fire in a later test and write
    // to a log that is gone.
    timerContext_.reset();
    kt::MessageBoxScript::Reset();
    kt::OpenDialogScript::Reset();
    kt::SetUnattended(false);
    // A null array means the variable was unset before the test, while an empty one means it was
    // set to nothing; the two are restored differently.
    if (dataHomeBefore_.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", dataHomeBefore_);
    }
}

std::string MainWindowFixture::SettingsFilePath() const {
    return kelvane::SettingsPath(exeDir_);
}

void MainWindowFixture::WriteSettings(const std::string& dbPath, int col0Width, int col1Width) {
    // Position gives each line its meaning, so the order is fixed: the path first, the two column
    // widths last. With the default widths the file ends in two lines of "79".
    WriteSettingsLines(
        {dbPath, "240", "400", "160", std::to_string(col0Width), std::to_string(col1Width)});
}

void MainWindowFixture::WriteSettingsLines(const std::vector<std::string>& lines) {
    WriteBytes(SettingsFilePath(), kelvane::JoinLines(lines));
}

void MainWindowFixture::WriteDatabaseFile(const std::string& path, const Cards& karts,
                                          const std::string& password) {
    Lines lines = kelvane::SerializeCards(karts);
    // The check lines have to be in place before encryption, as WriteDatabase receives the
    // finished list.
    kelvane::AddCheckLines(lines);
    kelvane::WriteDatabase(path, kelvane::DeriveKeys(password), lines);
}

std::optional<Cards> MainWindowFixture::ReadDatabaseFile(const std::string& path,
                                                         const std::string& password) {
    Lines lines;
    // A wrong password shows in two ways, a false result or an IndexError, and both become
    // nullopt. Other exceptions pass through and fail the test.
    try {
        if (!kelvane::ReadDatabase(path, kelvane::DeriveKeys(password), lines))
            return std::nullopt;
    } catch (const kelvane::IndexError&) {
        return std::nullopt;  // a wrong password may decipher to fewer than the header lines
    }
    Cards karts;
    kelvane::ParseCards(lines, karts);
    return karts;
}

// In each card the parent comes first and the id second: card 2 has parent 1, so it sits under the
// first card, while parent 0 marks the top level. Tests rely on these exact values and positions.
Cards MainWindowFixture::SampleCards() {
    Cards karts;
    karts.push_back({0, 1, "Почта", {{"логин", "ivan", 0}, {"пароль", "qwerty", 1}}, "", true});
    karts.push_back({1, 2, "Работа", {{"сайт", "https://example.org", 2}}, "заметка\r\n", false});
    karts.push_back({0, 3, "Банк", {{"PIN", "1234", 3}}, "строка 1\r\nстрока 2\r\n", false});
    return karts;
}

Cards MainWindowFixture::SampleWithNewSection() {
    Cards karts = SampleCards();
    kelvane::AppendCard(karts, 0);
    return karts;
}

Cards MainWindowFixture::OtherVersion() {
    return {{0, 1, "Другая версия", {{"логин", "petr", 0}}, "с другого компьютера\r\n", false}};
}

std::string MainWindowFixture::Slot(int n) const {
    return kelvane::BackupSlotPath(ExeDir(), n);
}

std::optional<std::string> MainWindowFixture::ArchiveMember(const std::string& zipPath,
                                                            const std::string& name) {
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return std::nullopt;
    std::optional<std::string> bytes;
    zip_stat_t info;
    // The archive must hold exactly one entry, so an extra file beside the wanted one also gives
    // nullopt.
    if (zip_get_num_entries(archive, 0) == 1 && zip_stat(archive, name.c_str(), 0, &info) == 0) {
        if (zip_file_t* member = zip_fopen(archive, name.c_str(), 0)) {
            std::string data(static_cast<std::size_t>(info.size), '\0');
            // info.size is the uncompressed length. A short read or an error (-1) differs from it
            // and leaves the result empty, so partial data is never returned.
            if (zip_fread(member, data.data(), info.size) == static_cast<zip_int64_t>(info.size)) {
                bytes = std::move(data);
            }
            zip_fclose(member);
        }
    }
    // Closes the handle without writing anything back to the archive.
    zip_discard(archive);
    return bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file; use Exists to
// tell them apart.
std::string MainWindowFixture::ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MainWindowFixture::WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool MainWindowFixture::Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

TForm1& MainWindowFixture::Start(std::vector<PasswordAnswer> answers) {
    if (form)
        form->Destroy();
    form.reset();
    session = Session{};                          // every start is a new run of the program
    timerContext_ = std::make_unique<QObject>();  // drops the timers of an earlier start
    passwordLog = {};
    // Must come before the form is constructed: the constructor blocks in the modal password
    // dialog, and only a timer already queued can fire inside that dialog's event loop.
    AnswerPasswordDialog(timerContext_.get(), std::move(answers), &passwordLog);
    form = std::make_unique<TForm1>(session, exeDir_);
    form->show();
    QCoreApplication::processEvents();
    // The window may have closed itself during start, for instance after a cancelled password;
    // then there is nothing to activate.
    if (form->isVisible())
        Activate();
    return *form;
}

TForm1& MainWindowFixture::StartWith(const Cards& karts, const std::string& password) {
    WriteSettings(DefaultDbPath());
    WriteDatabaseFile(DefaultDbPath(), karts, password);
    return Start(password);
}

// The form object is kept after Destroy, so form still points at it when the test goes on to check
// files or the session.
void MainWindowFixture::Exit() {
    form->close();
    QCoreApplication::processEvents();
    form->Destroy();
}

void MainWindowFixture::Activate() {
    QApplication::setActiveWindow(form.get());
    QCoreApplication::processEvents();
}
