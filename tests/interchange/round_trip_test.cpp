// Kelvane → KeePass 2 XML → keepassxc-cli import → keepassxc-cli export → Kelvane.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <string>

#include "mainwindow/interchange/interchange_files.h"
#include "store/cards.h"
#include "tests/interchange/card_print.h"
#include "tests/support/temp_dir.h"

namespace {

// Sends a small set of cards out through the KeePass XML export, has keepassxc-cli build a
// database from it and export that again, then imports the result and compares it card by card
// with the start. The command-line helper takes passwords on standard input and returns standard
// output, which becomes the file for the second half of the trip. All files live in one temporary
// folder, which also serves as the tool's home.
constexpr std::uint8_t kHidden = kelvane::kAttrHidden;
constexpr std::uint8_t kLink = kelvane::kAttrHyperlink;

// Runs keepassxc-cli with the given lines on its standard input; its output, or a failure.
std::string KeePassXcCli(const QString& program, const QStringList& arguments,
                         const std::string& input, const std::string& home) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.write(input.data(), static_cast<qint64>(input.size()));
    // End of input: a prompt beyond the supplied lines gets end-of-file instead of waiting until
    // the timeout.
    process.closeWriteChannel();
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the caller still gets whatever output there was.
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString() << "\n"
                                     << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// Sections without sections under them come before those with, and the fields of an entry's
// own are in the order of their names, as KeePassXC keeps them.
Cards SampleCards() {
    // Ids run from 1 in list order and a parent stands before its children; the comparison by
    // position and the id shift in the test rely on both.
    return {
        {0, 1, "Форум", {{"Логин", "user", 0}, {"Пароль", "x", kHidden}}, "", false},
        {0, 2, "Банк", {{"Логин", "клиент 42", 0}}, "Отделение на Ленина\r\n", false},
        {2,
         3,
         "Карта",
         {{"Логин", "4000 1234 5678 9010", 0},
          {"Пароль", "пароль, \"в кавычках\" & <теги>", kHidden},
          {"Адрес", "https://bank.example.ru/вход?a=1&b=2", kLink},
          {"CVC", "321", kHidden},
          {"Вопрос", "кот \"Барсик\", рыжий", 0},
          {"Кодовое слово", "рыба", kHidden},
          {"TOTP", "otpauth://totp/bank?secret=JBFHX9CSUMMI2IFV", kHidden}},
         "Звонить: +7 900 000-00-00\r\nстрока, \"вторая\"\r\n",
         false},
        {2, 4, "Вклады", {}, "", false},
        {4, 5, "Срочный", {{"Пароль", "p", kHidden}}, "", false},
    };
}

TEST(RoundTrip, ThroughKeePassXcKeepsEverySectionEntryFlagAndNote) {
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
    if (cli.isEmpty()) {
        GTEST_SKIP() << "keepassxc-cli is not installed (Debian package keepassxc, "
                        "scripts/setup.sh test): the round trip through KeePassXC is not tested";
    }
    TempDir dir;
    const Cards karts = SampleCards();
    const std::string exported = dir.File("export.xml");
    const std::string database = dir.File("moved.kdbx");
    kelvane::ExportFile(karts, exported, kelvane::ExportFormat::kKeePassXml);
    // Import sets a new password, so it is given twice; the export below only unlocks the database
    // and reads it once.
    KeePassXcCli(cli,
                 {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"),
                  QString::fromStdString(exported), QString::fromStdString(database)},
                 "pw\npw\n", dir.Path());
    const std::string back =
        KeePassXcCli(cli,
                     {QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"),
                      QStringLiteral("xml"), QString::fromStdString(database)},
                     "pw\n", dir.Path());
    const std::string backPath = dir.File("back.xml");
    WriteBytes(backPath, back);

    Cards imported;
    ASSERT_EQ(kelvane::ImportFile(imported, backPath), karts.size());
    // The import adds one section on top, named after the file, which its returned count leaves
    // out. Being fatal, this check also guards the indexing by i + 1 below.
    ASSERT_EQ(imported.size(), karts.size() + 1);
    EXPECT_EQ(imported[0].name, "Импорт back.xml");
    for (std::size_t i = 0; i < karts.size(); ++i) {
        tkart card = imported[i + 1];
        card.id -= 1;
        // Undoes the shift made by the added section: "Карта", id 3 under 2, comes back as 4 under
        // 3, while a top-level card comes back under 1 and returns to 0.
        card.parent = card.parent == 1 ? 0 : card.parent - 1;
        EXPECT_EQ(card, karts[i]);
    }
}

}  // namespace
