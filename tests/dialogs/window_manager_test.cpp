// The dialogs on a real X screen under a window manager (under_openbox.sh starts Xvfb and
// openbox around this program): what the window manager is told, what it allows, and what its
// minimise and close do. Skipped when the program runs anywhere else.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/attributes_dialog.h"
#include "dialogs/password_dialog.h"
#include "tests/dialogs/x_screen.h"
#include "tests/support/gui_helpers.h"

namespace {

using dialogs_test::XScreen;
using kt_test::WaitFor;

std::uint32_t Id(const QWidget& window) {
    return static_cast<std::uint32_t>(window.winId());
}

// Notes whether the window was ever minimised, however briefly.
class MinimisedWatch : public QObject {
public:
    explicit MinimisedWatch(QWidget& watched) : window(watched) { window.installEventFilter(this); }
    bool Seen() const { return seen; }

protected:
    bool eventFilter(QObject* /*object*/, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && window.isMinimized())
            seen = true;
        return false;
    }

private:
    QWidget& window;
    bool seen = false;
};

class DialogsUnderWindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !x.Connected())
            GTEST_SKIP() << "needs an X screen: run it through under_openbox.sh";
        if (!WaitFor([&] { return x.HasWindowManager(); }))
            GTEST_SKIP() << "no window manager on the X screen";
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("my.kvd")).toStdString();
    }

    bool Managed(const QWidget& window) {
        return x.WmState(Id(window)) == 1 &&
               !x.Property(Id(window), "_NET_WM_ALLOWED_ACTIONS").empty();
    }

    // What the window manager is told and what it allows: no resizing, so no maximise; the
    // dialog is transient for its owner.
    void ExpectFixedAndOwned(const QWidget& dialog, QSize size, const QWidget& owner) {
        ExpectFixed(dialog, size);
        EXPECT_EQ(x.Property(Id(dialog), "WM_TRANSIENT_FOR"),
                  std::vector<std::uint32_t>{Id(owner)});
        ExpectNeitherResizedNorMaximised(dialog);
    }

    // Minimum and maximum size in WM_NORMAL_HINTS, both given and both the client size.
    void ExpectFixed(const QWidget& window, QSize size) {
        const std::vector<std::uint32_t> hints = x.Property(Id(window), "WM_NORMAL_HINTS");
        ASSERT_GE(hints.size(), 9u);
        constexpr std::uint32_t kMinAndMax = 16 | 32;
        EXPECT_EQ(hints[0] & kMinAndMax, kMinAndMax);
        const auto width = static_cast<std::uint32_t>(size.width());
        const auto height = static_cast<std::uint32_t>(size.height());
        EXPECT_EQ(std::vector<std::uint32_t>(hints.begin() + 5, hints.begin() + 9),
                  (std::vector<std::uint32_t>{width, height, width, height}));
    }

    void ExpectNeitherResizedNorMaximised(const QWidget& window) {
        const std::vector<std::string> allowed =
            x.AtomNames(x.Property(Id(window), "_NET_WM_ALLOWED_ACTIONS"));
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), "_NET_WM_ACTION_MOVE"), allowed.end());
        for (const char* never : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                  "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            EXPECT_EQ(std::find(allowed.begin(), allowed.end(), never), allowed.end()) << never;
        }
    }

    // Shows the dialog modally and runs the user's actions once the window manager has it and
    // has made it the active window (as the user sees it); the actions end it through the
    // window manager, else it is ended with mrNone.
    kt::ModalResult RunManaged(kt::Dialog& dialog, const std::function<void()>& user) {
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(WaitFor([&] { return Managed(dialog) && dialog.isActiveWindow(); }));
            user();
            if (!WaitFor([&] { return !dialog.isVisible(); }))
                dialog.done(kt::mrNone);
        });
        return dialog.ShowModal();
    }

    XScreen x;
    QTemporaryDir dir;
    std::string dbPath;
    bool modified = false;  // the run's modified flag
};

// At start the password dialog is alone on the screen: its main window is not shown yet. No
// database is there yet, so it has its second field, and is fixed at that size.
TEST_F(DialogsUnderWindowManagerTest, PasswordDialogIsFixedComesBackWhenMinimisedClosesAsCancel) {
    QWidget owner;
    TForm2 dialog(&owner, dbPath);
    MinimisedWatch minimised(dialog);
    const kt::ModalResult result = RunManaged(dialog, [&] {
        ExpectFixedAndOwned(dialog, QSize(169, 188), owner);
        // In the middle of the screen, frame and all, as the window manager placed it.
        const QPoint middle = dialog.screen()->availableGeometry().center();
        EXPECT_LE((dialog.frameGeometry().center() - middle).manhattanLength(), 16)
            << dialog.frameGeometry().center().x() << "," << dialog.frameGeometry().center().y();

        x.AskToMinimise(Id(dialog));
        EXPECT_TRUE(WaitFor([&] { return minimised.Seen(); })) << "the window manager minimised it";
        EXPECT_TRUE(WaitFor([&] { return Managed(dialog) && !dialog.isMinimized(); }))
            << "and it is back on the screen";
        EXPECT_TRUE(dialog.isVisible());

        x.AskToClose(Id(dialog));
    });
    EXPECT_EQ(result, kt::mrCancel);
    EXPECT_FALSE(dialog.Result().newDatabase);
}

TEST_F(DialogsUnderWindowManagerTest, AttributesDialogOverItsOwnerIsFixedAndClosesAsCancel) {
    QWidget owner;
    owner.resize(240, 411);
    owner.show();
    ASSERT_TRUE(WaitFor([&] { return Managed(owner); }));
    TForm3 dialog(&owner, modified);
    const kt::ModalResult result = RunManaged(dialog, [&] {
        ExpectFixedAndOwned(dialog, QSize(209, 140), owner);
        x.AskToClose(Id(dialog));
    });
    EXPECT_EQ(result, kt::mrCancel);
    EXPECT_FALSE(modified);
}

}  // namespace
