// Find in the main window, offscreen, with N generated cards:
//   find_open/N              Ctrl+F: the bar shown and the cards' texts folded
//   find_key_last/N          one key typed into the field, completing a text that only the
//                            last section in the tree's order holds: found, parents expanded,
//                            the section selected and its card shown
//   find_key_nowhere/N       one key completing a text that no card holds: "Не найдено"
//   find_key_nowhere_cold/N  the same with the caches flushed first, as after a pause
//   find_key_after_edit/N    one key completing the text of the last section right after a
//                            value of a card in the middle was changed, before the window got
//                            to fold it again: every card checked, the changed one refolded
// The window is made as at a first start with a new database (see window_bench.cpp); the cards
// are then put into the session and the tree built.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/support.h"
#include "bench/window_support.h"
#include "mainwindow/find_bar.h"
#include "mainwindow/main_form.h"

namespace kb = kelvane::bench;

namespace {

using kb::Clock;
using kb::SecondsSince;

// Only the last section of the tree holds the first; no card holds the second. Each is typed
// but its last letter beforehand.
const QString kInLastCard = QStringLiteral("ЗаметкаПоследнего");
const QString kNowhere = QStringLiteral("нигдененайдётся");

kb::BenchWindow* g_window = nullptr;
kt::TreeNode g_lastNode = nullptr;  // the last section in the tree's order

FindBar& Bar() {
    return *g_window->form->findBar;
}

void UseCards(int count) {
    Cards karts = kb::GenerateCards(count);
    g_window->form->findBar->Close();
    g_window->session.karts = std::move(karts);
    g_window->form->BuildTree();
    g_lastNode = g_window->form->TreeView1->Nodes().back();
    const auto id = static_cast<std::size_t>(kt::TreeView::Data(g_lastNode));
    tkart& card = g_window->session.karts[id - 1];
    card.notes += kInLastCard.toStdString() + "\r\n";
    QCoreApplication::processEvents();
}

// The sections above the last one collapsed again and the first one selected: each key
// then finds the tree as the first one did.
void ResetTree() {
    kt::TreeView& tree = *g_window->form->TreeView1;
    {
        QSignalBlocker blocker(&tree);
        for (kt::TreeNode node = kt::TreeView::Parent(g_lastNode); node != nullptr;
             node = kt::TreeView::Parent(node))
            tree.SetExpanded(node, false);
    }
    tree.SetCurrent(tree.TopLevel(0));
    QCoreApplication::processEvents();
}

// The field holding all of text but its last letter, as if typed, without a search.
void TypeAllButLast(const QString& text) {
    QSignalBlocker blocker(Bar().findText);
    Bar().findText->setText(text.chopped(1));
}

double TypeLast(const QString& text) {
    const QString last = text.right(1);
    const auto start = Clock::now();
    QTest::sendKeyEvent(QTest::Click, Bar().findText, Qt::Key_unknown, last, Qt::NoModifier);
    return SecondsSince(start);
}

void FlushCaches() {
    static std::vector<std::uint64_t> buffer(std::size_t{96} << 17);  // 96 MB
    for (std::uint64_t& word : buffer)
        ++word;
    benchmark::ClobberMemory();
}

void RunOpen(benchmark::State& state, int count) {
    UseCards(count);
    for (auto _ : state) {
        Bar().Close();
        const auto start = Clock::now();
        Bar().Open();
        state.SetIterationTime(SecondsSince(start));
    }
}

enum class Caches { kWarm, kCold };

void RunKey(benchmark::State& state, int count, const QString& text, Caches caches) {
    UseCards(count);
    Bar().Open();
    const bool found = text == kInLastCard;
    for (auto _ : state) {
        ResetTree();
        TypeAllButLast(text);
        if (caches == Caches::kCold)
            FlushCaches();
        state.SetIterationTime(TypeLast(text));
    }
    const bool selectedLast = g_window->form->TreeView1->Selected() == g_lastNode;
    if (found != selectedLast ||
        found == (Bar().findResult->text() == QStringLiteral("Не найдено")))
        state.SkipWithError("the find went wrong");
}

void RunKeyAfterEdit(benchmark::State& state, int count) {
    UseCards(count);
    Bar().Open();
    tzapkart& edited = g_window->session.karts[static_cast<std::size_t>(count / 2)].entries[1];
    int edits = 0;
    for (auto _ : state) {
        ResetTree();
        TypeAllButLast(kInLastCard);
        edited.value = "изменено " + std::to_string(++edits);
        Bar().CardsEdited();  // as the card pane reports an edit
        state.SetIterationTime(TypeLast(kInLastCard));
    }
    if (g_window->form->TreeView1->Selected() != g_lastNode)
        state.SkipWithError("the find went wrong");
}

void Register() {
    auto add = [](const std::string& name, int iterations, auto function, auto... args) {
        kb::RegisterTimed(name, function, args...)->Iterations(iterations);
    };
    for (int count : {1000, 10000, 100000}) {
        const std::string n = std::to_string(count);
        const int iterations = count >= 100000 ? 10 : 50;
        add("find_open/" + n, iterations, RunOpen, count);
        add("find_key_last/" + n, iterations, RunKey, count, kInLastCard, Caches::kWarm);
        add("find_key_nowhere/" + n, iterations, RunKey, count, kNowhere, Caches::kWarm);
        add("find_key_nowhere_cold/" + n, iterations, RunKey, count, kNowhere, Caches::kCold);
        add("find_key_after_edit/" + n, iterations, RunKeyAfterEdit, count);
    }
}

void PrintSummary(const kb::RecordingReporter& reporter) {
    std::printf("\n==== Find: one key at 100 000 cards (target <= 30 ms) ====\n");
    for (const char* what : {"find_key_last", "find_key_nowhere", "find_key_nowhere_cold",
                             "find_key_after_edit", "find_open"}) {
        const double t = reporter.Seconds(std::string(what) + "/100000");
        if (t < 0)
            continue;
        const bool key = std::string(what) != "find_open";
        std::printf("  %-24s %12s %s\n", what, kb::FormatTime(t).c_str(),
                    !key         ? "(opening the bar, no key)"
                    : t <= 0.030 ? "met"
                                 : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    return kb::RunOnMainWindow(argc, argv, g_window, Register, PrintSummary);
}
