// The lock and the unlock of the main window on generated databases, beside the start they
// should cost about as much as: see README.md.
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/generate.h"
#include "bench/support.h"
#include "bench/window_support.h"
#include "dialogs/password_dialog.h"
#include "mainwindow/main_form.h"
#include "store/cipher.h"
#include "store/freed_memory.h"
#include "store/session.h"
#include "toolkit/application.h"
#include "toolkit/message_box.h"

namespace kb = kelvane::bench;
using kb::Clock;
using kb::SecondsSince;

namespace {

// One database of each size, in a folder of its own that stands for the executable's.
struct Database {
    std::unique_ptr<kb::TempDir> dir;
};

std::map<int, Database>& Databases() {
    static std::map<int, Database> databases;
    return databases;
}

const std::string& ExeDirFor(int count) {
    Database& database = Databases()[count];
    if (!database.dir) {
        database.dir = std::make_unique<kb::TempDir>();
        const std::string dbPath = database.dir->Path() + "bench.kvd";
        kb::WriteDatabaseFile(dbPath, kelvane::DeriveKeys(kb::kBenchPassword),
                              kb::GenerateCards(count));
        kb::WriteSettingsFile(database.dir->Path(), dbPath);
    }
    return database.dir->Path();
}

int IterationsFor(int count) {
    return count >= 100000 ? 3 : count >= 10000 ? 10 : 30;
}

// The start the unlock is compared with: the window made, the password typed into the
// dialog, the file read and parsed, the tree built.
void RunStartToTree(benchmark::State& state, int count) {
    const std::string& exeDir = ExeDirFor(count);
    for (auto _ : state) {
        Session session;
        kb::AnswerNextPasswordDialog(kb::kBenchPassword);
        const auto start = Clock::now();
        auto form = std::make_unique<TForm1>(session, exeDir);
        state.SetIterationTime(SecondsSince(start));
        if (!form->isEnabled()) {
            state.SkipWithError("the main window stayed locked");
            break;
        }
        form->Destroy();
    }
}

// One lock and unlock: Ctrl+L's action until the password dialog is up (the look at the
// unchanged cards, everything wiped and released, freed memory scrubbed), then Enter in the
// dialog until the window is back (the file read and parsed, the tree built, the selection
// and expansion restored).
struct Cycle {
    double lock = 0;
    double unlock = 0;
};

bool LockAndUnlock(TForm1& form, Cycle& cycle) {
    bool asked = false;
    Clock::time_point entered;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(0);
    const auto locking = Clock::now();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<TForm2*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        cycle.lock = SecondsSince(locking);
        poll.stop();
        asked = true;
        dialog->Edit1->setText(QString::fromLatin1(kb::kBenchPassword));
        entered = Clock::now();
        QTest::keyClick(dialog->Edit1, Qt::Key_Return);
    });
    poll.start();
    form.lockAction->trigger();
    while (!asked || form.Locked())
        QCoreApplication::processEvents();
    cycle.unlock = SecondsSince(entered);
    return form.isEnabled();
}

enum class Part { kLock, kUnlock };

void RunLockCycle(benchmark::State& state, int count, Part part) {
    Session session;
    kb::AnswerNextPasswordDialog(kb::kBenchPassword);
    TForm1 form(session, ExeDirFor(count));
    form.show();
    QApplication::setActiveWindow(&form);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        Cycle cycle;
        if (!LockAndUnlock(form, cycle) ||
            session.karts.size() != static_cast<std::size_t>(count)) {
            state.SkipWithError("the window did not come back");
            break;
        }
        state.SetIterationTime(part == Part::kLock ? cycle.lock : cycle.unlock);
    }
    form.Destroy();
}

void Register() {
    for (int count : {1000, 10000, 100000}) {
        const std::string n = std::to_string(count);
        const int iterations = IterationsFor(count);
        kb::RegisterTimed("start_to_tree/" + n, RunStartToTree, count)->Iterations(iterations);
        kb::RegisterTimed("lock/" + n, RunLockCycle, count, Part::kLock)->Iterations(iterations);
        kb::RegisterTimed("unlock/" + n, RunLockCycle, count, Part::kUnlock)
            ->Iterations(iterations);
    }
}

void PrintSummary(const kb::RecordingReporter& reporter) {
    std::printf("\n==== Lock and unlock (fastest repetition) ====\n");
    for (int count : {1000, 10000, 100000}) {
        const std::string n = std::to_string(count);
        const double start = reporter.Seconds("start_to_tree/" + n);
        const double lock = reporter.Seconds("lock/" + n);
        const double unlock = reporter.Seconds("unlock/" + n);
        if (start <= 0 || lock < 0 || unlock < 0)
            continue;
        std::printf(
            "  %7d cards: lock %10s  unlock %10s  start to tree %10s  unlock %.2f x start\n", count,
            kb::FormatTime(lock).c_str(), kb::FormatTime(unlock).c_str(),
            kb::FormatTime(start).c_str(), unlock / start);
    }
}

}  // namespace

int main(int argc, char** argv) {
    kelvane::OverwriteFreedBlocks();  // as the program runs
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!kb::InitializeBenchmarks(argc, argv))
        return 1;
    kt::Application app(argc, argv);
    kt::MessageBoxScript::Enable();
    Register();
    kb::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    Databases().clear();
    benchmark::Shutdown();
    return 0;
}
