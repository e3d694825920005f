// A start and an exit of the main window, timed in one process without a person:
//   start_exit_driver <exe dir> [--exit-at-once]
// exe dir holds nastr.kvs naming an existing database of the benchmarks' password. Times
// the construction (settings, the password typed into the dialog, read, parse, tree), the
// first showing with its paint, one change (a section added, which starts the archive of the
// file in the background), the wait until that archive is ready (as a user takes a few
// seconds before closing; none with --exit-at-once) and the destruction (settings, backup,
// save), and prints them as "name seconds" lines.
#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "bench/generate.h"
#include "bench/support.h"
#include "bench/window_support.h"
#include "mainwindow/main_form.h"
#include "mainwindow/save_at_exit.h"
#include "store/background_archive.h"
#include "store/session.h"
#include "toolkit/application.h"
#include "toolkit/message_box.h"

namespace {

using kelvane::bench::Clock;
using kelvane::bench::SecondsSince;

}  // namespace

int main(int argc, char** argv) {
    const bool exitAtOnce = argc == 3 && std::string(argv[2]) == "--exit-at-once";
    if (argc != 2 && !exitAtOnce) {
        std::fprintf(stderr, "usage: %s <exe dir> [--exit-at-once]\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string exeDir = argv[1];
    if (exeDir.empty() || exeDir.back() != '/')
        exeDir += '/';

    const auto processStart = Clock::now();
    kt::Application app(argc, argv);
    kt::MessageBoxScript::Enable();  // any box would be an error: it is counted below
    const double appSeconds = SecondsSince(processStart);

    Session session;
    kelvane::bench::AnswerNextPasswordDialog(kelvane::bench::kBenchPassword);
    auto start = Clock::now();
    auto form = std::make_unique<TForm1>(session, exeDir);
    const double createSeconds = SecondsSince(start);
    if (!form->isEnabled()) {
        std::fprintf(stderr, "the main window stayed locked\n");
        return 1;
    }

    start = Clock::now();
    form->show();
    QCoreApplication::processEvents();
    const double showSeconds = SecondsSince(start);

    start = Clock::now();
    form->ToolButton1Click();
    QCoreApplication::processEvents();
    const double changeSeconds = SecondsSince(start);

    start = Clock::now();
    if (!exitAtOnce && form->ExitSave().PreparedBackup())
        form->ExitSave().PreparedBackup()->Wait();
    const double archiveSeconds = SecondsSince(start);

    start = Clock::now();
    form->close();
    form->Destroy();
    form.reset();
    const double exitSeconds = SecondsSince(start);

    std::printf("cards %zu\n", session.karts.size());
    std::printf("application %.4f\n", appSeconds);
    std::printf("create %.4f\n", createSeconds);
    std::printf("show %.4f\n", showSeconds);
    std::printf("change %.4f\n", changeSeconds);
    std::printf("archive %.4f\n", archiveSeconds);
    std::printf("exit %.4f\n", exitSeconds);
    std::printf("boxes %zu\n", kt::MessageBoxScript::ShownBoxes().size());
    for (const auto& box : kt::MessageBoxScript::ShownBoxes()) {
        std::fprintf(stderr, "box: %s: %s\n", box.caption.toStdString().c_str(),
                     box.text.toStdString().c_str());
    }
    return kt::MessageBoxScript::ShownBoxes().empty() ? 0 : 1;
}
