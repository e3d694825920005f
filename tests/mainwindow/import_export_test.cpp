// "&Импорт…" and "&Экспорт…" in the menu "&База", through the menu items, the file dialogs
// and the message boxes as a user meets them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <string>
#include <vector>

#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"
#include "toolkit/status_bar.h"

namespace {

using kt::MessageBoxScript::ShownBoxes;

// Dialogs and message boxes are scripted: a test queues the answers first, then calls Choose, then
// reads ShownBoxes(), the status bar and the session to see what came of it.
class ImportExportTest : public MainWindowFixture {
protected:
    // The scripts are reached without an object and so are shared by the tests; the reset keeps
    // boxes and answers of one test out of the next.
    void SetUp() override {
        MainWindowFixture::SetUp();
        kt::MessageBoxScript::Reset();
        kt::OpenDialogScript::Reset();
    }

    QAction* Item(const QString& text) {
        for (QAction* action : form->databaseMenu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }

    // The item's handler opens the dialogs from within trigger(), so answers have to be queued
    // before this call.
    void Choose(const QString& item) {
        Item(item)->trigger();
        session::Settle();
    }

    QString Status() { return form->StatusBar1->Message(); }
};

// Item() compares the whole text, so the "&" of the mnemonic and the single-character ellipsis
// must match the menu exactly.
const QString kImport = QStringLiteral("&Импорт…");
const QString kExport = QStringLiteral("&Экспорт…");

TEST_F(ImportExportTest, ItemsStandInTheDatabaseMenu) {
    StartWith(SampleCards());
    QStringList texts;
    for (const QAction* action : form->databaseMenu->actions()) {
        if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    EXPECT_TRUE(texts.contains(kImport) && texts.contains(kExport))
        << texts.join(',').toStdString();
    // indexOf gives -1 for a missing text: without import and with export first, this would hold
    // as 0 == 0. The check above rules that out.
    EXPECT_EQ(texts.indexOf(kImport) + 1, texts.indexOf(kExport));
}

TEST_F(ImportExportTest, ImportAddsOneSectionMarksModifiedAndIsSaved) {
    StartWith(SampleCards());
    const std::string file = ExeDir() + "пароли.csv";
    // The first record has doubled quotes, a comma and a line break inside quoted fields; the
    // second has neither a name nor a note.
    WriteBytes(file,
               "name,url,username,password,note\n"
               "Почта,https://mail.example.ru/,иван,\"с \"\"кавычками\"\", и запятой\","
               "\"строка 1\nстрока 2\"\n"
               ",https://forum.example.org/x,гость,p,\n");
    kt::OpenDialogScript::QueueAnswer(file);
    Choose(kImport);

    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_TRUE(session.modified);
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("*"));
    // The 2 counts the imported rows only; the section made to hold them is a third new card.
    EXPECT_EQ(Status(),
              QStringLiteral("Импортировано разделов: 2, они в разделе \"Импорт пароли.csv\""));
    Cards expected = SampleCards();
    // The holding section stands at the top level (parent 0) with number 4; the two rows take 5
    // and 6 and name 4 as their parent.
    expected.push_back({0, 4, "Импорт пароли.csv", {}, "", true});
    // The entries come as login, password, address, whatever the order of the CSV columns. The
    // note's bare line feed becomes CR LF, and the last line gets one too.
    expected.push_back({4,
                        5,
                        "Почта",
                        {{"Логин", "иван", 0},
                         {"Пароль", "с \"кавычками\", и запятой", 1},
                         {"Адрес", "https://mail.example.ru/", 2}},
                        "строка 1\r\nстрока 2\r\n",
                        false});
    // With no name in the row, the title is the host of its URL, while the address keeps the whole
    // URL. An empty note stays empty, with no line end added.
    expected.push_back(
        {4,
         6,
         "forum.example.org",
         {{"Логин", "гость", 0}, {"Пароль", "p", 1}, {"Адрес", "https://forum.example.org/x", 2}},
         "",
         false});
    EXPECT_EQ(session.karts, expected);
    EXPECT_NE(session::Shape(form->TreeView1).find("Импорт пароли.csv"), std::string::npos)
        << session::Shape(form->TreeView1);
    Exit();
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), expected);
}

TEST_F(ImportExportTest, BadFileIsToldAndImportsNothing) {
    StartWith(SampleCards());
    const std::string file = ExeDir() + "broken.csv";
    WriteBytes(file, "url,username,password\nhttps://a,b,c\n\"https://b,open\n");
    kt::OpenDialogScript::QueueAnswer(file);
    Choose(kImport);

    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].icon, kt::MsgIcon::kError);
    EXPECT_TRUE(ShownBoxes()[0].text.startsWith(QStringLiteral("Строка 3: кавычка")))
        << ShownBoxes()[0].text.toStdString();
    EXPECT_EQ(session.karts, SampleCards());
    EXPECT_FALSE(session.modified);
}

TEST_F(ImportExportTest, ExportAsksFirstAndNoIsTheDefault) {
    StartWith(SampleCards());
    const std::string file = ExeDir() + "out.xml";
    // With a file name waiting, an export that went ahead despite the answer would leave a file
    // for the check below to find.
    kt::OpenDialogScript::QueueAnswer(file);
    Choose(kExport);  // the box is answered as Enter or Esc would answer it

    ASSERT_EQ(ShownBoxes().size(), 1u);
    const auto& box = ShownBoxes()[0];
    EXPECT_TRUE(box.text.contains(QStringLiteral("открытым текстом"))) << box.text.toStdString();
    ASSERT_EQ(box.choices.size(), 2u);
    EXPECT_EQ(box.choices[0].text, QStringLiteral("&Да"));
    EXPECT_EQ(box.choices[1].text, QStringLiteral("&Нет"));
    EXPECT_EQ(box.defaultResult, kt::mrNo);
    EXPECT_EQ(box.escapeResult, kt::mrNo);
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(session.modified);
}

TEST_F(ImportExportTest, ExportWritesOwnerOnlyInTheFormatAskedAndTellsWhere) {
    StartWith(SampleCards());
    struct Case {
        std::string name;  // as typed
        int filter;        // 0: XML, 1: CSV
        std::string written;
        std::string begins;
    };
    // A name without an extension gets the one of the chosen filter; a typed extension outweighs
    // the filter, in capitals too, so "other.CSV" under the XML filter is written as CSV.
    const std::vector<Case> cases = {
        {"out", 1, "out.csv", "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\""},
        {"out", 0, "out.xml", "<?xml"},
        {"other.xml", 1, "other.xml", "<?xml"},
        {"other.CSV", 0, "other.CSV", "\"Group\""},
    };
    for (const Case& c : cases) {
        kt::MessageBoxScript::Reset();
        kt::MessageBoxScript::QueueAnswer(kt::mrYes);
        kt::OpenDialogScript::QueueAnswer(ExeDir() + c.name, c.filter);
        Choose(kExport);
        const std::string path = ExeDir() + c.written;
        ASSERT_TRUE(Exists(path)) << c.written;
        EXPECT_TRUE(ReadBytes(path).starts_with(c.begins)) << c.written;
        struct stat info {};
        // lstat does not follow links, so the mode read is that of the entry itself.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so none of
        // these may be set either.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_TRUE(Status().contains(QString::fromStdString(path))) << Status().toStdString();
    }
    // Written by the first case; the later ones use other names and leave it alone.
    const std::string csv = ReadBytes(ExeDir() + "out.csv");
    // The group is the path down to the parent section, and a missing login or password stays as
    // an empty quoted field, keeping the columns in place.
    EXPECT_NE(csv.find("\"Kelvane/Почта\",\"Работа\",\"\",\"\",\"https://example.org\""),
              std::string::npos)
        << csv;
    // PIN has no column of its own, so it has to survive as "name: value" text.
    EXPECT_NE(csv.find("PIN: 1234"), std::string::npos) << csv;
    EXPECT_FALSE(session.modified);
}

TEST_F(ImportExportTest, ExportIsNeverWrittenThroughALink) {
    StartWith(SampleCards());
    const std::string target = ExeDir() + "elsewhere";
    WriteBytes(target, "keep");
    const std::string link = ExeDir() + "out.xml";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    kt::OpenDialogScript::QueueAnswer(link);
    Choose(kExport);

    // The first box is the question answered with yes, the second the refusal.
    ASSERT_EQ(ShownBoxes().size(), 2u);
    EXPECT_EQ(ShownBoxes()[1].icon, kt::MsgIcon::kError);
    EXPECT_TRUE(ShownBoxes()[1].text.contains(QStringLiteral("символическая ссылка")))
        << ShownBoxes()[1].text.toStdString();
    EXPECT_EQ(ReadBytes(target), "keep");
}

}  // namespace
