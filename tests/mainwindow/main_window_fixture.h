#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mainwindow/main_form.h"
#include "store/cards.h"
#include "store/session.h"
#include "tests/mainwindow/password_typist.h"

// Cards as readable text in test failure messages.
void PrintTo(const tzapkart& entry, std::ostream* out);
void PrintTo(const tkart& card, std::ostream* out);

// A run of the main window in a temporary directory that stands for the executable's
// directory: prepare the settings and database files, start the window answering the
// password dialog at the keyboard, end the run as the program does, read the files back.
// Message boxes and the open dialog are scripted by the tests' main (toolkit seams).
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The executable's directory, ending in "/".
    const std::string& ExeDir() const { return exeDir_; }
    // The program's data folder for this test ($XDG_DATA_HOME/kelvane/): none of the user's.
    std::string DataHome() const { return exeDir_ + "data-home/"; }
    std::string DataDir() const { return DataHome() + "kelvane/"; }
    std::string DefaultDbPath() const { return exeDir_ + "my.kvd"; }
    std::string SettingsFilePath() const;

    // A settings file as the program writes it, pointing at dbPath.
    void WriteSettings(const std::string& dbPath, int col0Width = 79, int col1Width = 79);
    void WriteSettingsLines(const std::vector<std::string>& lines);  // each ended by CR LF

    // A database file of these cards, readable with password.
    static void WriteDatabaseFile(const std::string& path, const Cards& karts,
                                  const std::string& password);
    // The cards of a database file, or nullopt when password does not open it.
    static std::optional<Cards> ReadDatabaseFile(const std::string& path,
                                                 const std::string& password);
    // Two top-level sections, the first with a subsection; entries with every attr.
    static Cards SampleCards();
    // The sample after a click on "Добавить раздел" with nothing selected.
    static Cards SampleWithNewSection();
    // What another program (a sync tool, another window) puts in the database meanwhile.
    static Cards OtherVersion();
    // Backup slot n (1 to 3) beside DefaultDbPath().
    std::string Slot(int n) const;

    // The bytes of the one member name of a backup archive, or nullopt.
    static std::optional<std::string> ArchiveMember(const std::string& zipPath,
                                                    const std::string& name);

    static std::string ReadBytes(const std::string& path);
    static void WriteBytes(const std::string& path, const std::string& bytes);
    static bool Exists(const std::string& path);

    // Constructs the window (FormCreate runs: settings, password, load, tree) answering the
    // password dialog with answers in order, then shows it as the program does (FormShow).
    TForm1& Start(std::vector<PasswordAnswer> answers);
    TForm1& Start(const std::string& password) { return Start({PasswordAnswer::Type(password)}); }
    // A prepared run: settings pointing at DefaultDbPath(), a database of karts there.
    TForm1& StartWith(const Cards& karts, const std::string& password = "secret");

    // Ends the run as the program does when the user closes the window: close, let the
    // event loop run, then Destroy (FormDestroy, unless the show handler detached it).
    void Exit();

    // Makes the main window the active window again (offscreen does not, after a modal).
    void Activate();

    Session session;
    std::unique_ptr<TForm1> form;
    PasswordTypistLog passwordLog;

private:
    QTemporaryDir dir_;
    std::string exeDir_;
    QByteArray dataHomeBefore_;
    std::unique_ptr<QObject> timerContext_;
};
