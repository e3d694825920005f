// The backup ring as the user meets it: a ring that cannot turn is told at start and at the
// save.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/card_text.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

namespace fs = std::filesystem;
using kt::MessageBoxScript::shown;

class BackupsTest : public MainWindowFixture {
protected:
    std::string Slot(int n) const { return kelvane::BackupSlotPath(ExeDir(), n); }

    static Cards SampleWithNewSection() {
        Cards karts = SampleCards();
        kelvane::AppendCard(karts, 0);
        return karts;
    }

    // The hidden files in the folder: temporary files of saves and backups.
    std::vector<std::string> HiddenFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(ExeDir())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".") && name.ends_with(".tmp"))
                names.push_back(name);
        }
        return names;
    }
};

// A folder where a slot should be: the ring cannot turn. The status bar says so at start, the
// save says that the previous version was not archived and the database saved anyway, and
// the folder is left as it is.
TEST_F(BackupsTest, AFolderInASlotIsToldAtStartAndAtTheSave) {
    WriteBytes(Slot(1), "slot 1");
    fs::create_directory(Slot(2));
    WriteBytes(Slot(2) + "/inside", "kept");
    StartWith(SampleCards());
    const std::string problem = "Резервные копии не делаются, пока \"" + Slot(2) +
                                "\" — папка, а не обычный файл: кольцо копий не может сменяться";
    EXPECT_EQ(form->StatusBar1->Message(), QString::fromStdString(problem));

    session::Click(form->ToolButton1);
    Exit();
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].caption, QStringLiteral("Kelvane"));
    EXPECT_EQ(shown()[0].text,
              QString::fromStdString("Предыдущая версия базы \"" + DefaultDbPath() +
                                     "\" не сохранена в резервной копии: " + problem +
                                     ". База всё равно сохранена."));
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_EQ(ReadBytes(Slot(1)), "slot 1");
    EXPECT_EQ(ReadBytes(Slot(2) + "/inside"), "kept");
    EXPECT_FALSE(Exists(Slot(3)));
    EXPECT_TRUE(HiddenFiles().empty());
}

}  // namespace
