// The main window's paths that grow with the cards and entries, offscreen:
//   tree_floor/N        one pass reading what a rebuild needs of each of N cards
//   build_tree/N        BuildTree of N generated cards (clearing the previous tree of N)
//   ..._cold/N          the same with the caches flushed before each, as after a pause
//   build_tree_shown/N  the same, then the pending events (layout and paint) processed
//   show_card/E         ShowCard of a card with E entries, coming from a card with one
//   show_card_shown/E   the same, then the pending events processed
//   remove_card/N       RemoveCard of card 1 of N alone
//   delete_rebuild/N    ToolButton8Click on card 1 of N, confirmed: RemoveCard + BuildTree
//   edit_value/N        StringGrid1EditingDone of a value in a top-level card of N: the entry written
//                       back and the card handed to the recovery file's journal (its thread
//                       then seals and writes it, untimed)
//   memo_..., grid_..., tree_caption/...  giant texts, see giant_text_bench.cpp
// The window is made as at a first start with a new database: a settings file beside a
// temporary executable directory, no file at its database path, the password typed into the
// dialog by a timer; the cards are then put into the session directly.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSignalBlocker>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/giant_text_bench.h"
#include "bench/support.h"
#include "bench/window_support.h"
#include "mainwindow/main_form.h"
#include "store/cards.h"
#include "store/session.h"
#include "toolkit/message_box.h"
#include "toolkit/modal_result.h"

namespace kb = kelvane::bench;

namespace {

using kelvane::bench::Clock;
using kelvane::bench::SecondsSince;

kb::BenchWindow* g_window = nullptr;

void ProcessEvents() {
    QCoreApplication::processEvents();
}

// Fixed iteration counts: the untimed set-up of each iteration (a copy of the cards, a
// rebuild) costs more than the timed step, so the benchmark must not choose many. The
// smallest size gets more: its steps take a millisecond or two, and twenty of them varied by
// some 30 % between runs, enough to make the growth to the next size look non-linear.
int IterationsFor(int count) {
    if (count >= 100000)
        return 5;
    return count >= 10000 ? 20 : 100;
}

// A fresh copy, not an assignment over the cards of the previous iteration: assigning over
// cards that a deletion shifted by one reallocates most texts and scatters them over the
// heap, which a session never sees (its cards are read in order from the file).
void UseCards(const Cards& karts) {
    g_window->session.karts = Cards(karts);
    g_window->form->BuildTree();
    ProcessEvents();
}

enum class Caches { kWarm, kCold };

void RunBuildTree(benchmark::State& state, int count, bool shown, Caches caches) {
    const Cards karts = kb::GenerateCards(count);
    UseCards(karts);
    for (auto _ : state) {
        if (caches == Caches::kCold)
            kb::FlushCaches();
        const auto start = Clock::now();
        g_window->form->BuildTree();
        if (shown)
            ProcessEvents();
        state.SetIterationTime(SecondsSince(start));
    }
    if (g_window->form->TreeView1->Count() != count)
        state.SkipWithError("tree incomplete");
}

// The least any rebuild of the tree must do: read each card's id, parent, name and expansion
// flag. Its growth is what the machine's caches do to one pass over all the cards.
void RunTreeFloor(benchmark::State& state, int count, Caches caches) {
    const Cards karts = kb::GenerateCards(count);
    UseCards(karts);
    const Cards& shown = g_window->session.karts;
    for (auto _ : state) {
        if (caches == Caches::kCold)
            kb::FlushCaches();
        const auto start = Clock::now();
        std::uint64_t sum = 0;
        for (const tkart& card : shown) {
            sum += static_cast<std::uint64_t>(card.id) + static_cast<std::uint64_t>(card.parent) +
                   static_cast<std::uint64_t>(card.expanded);
            for (const char c : card.name)
                sum += static_cast<unsigned char>(c);
        }
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(SecondsSince(start));
    }
}

void SelectSilently(kt::TreeNode node) {
    QSignalBlocker blocker(g_window->form->TreeView1);
    g_window->form->TreeView1->SetCurrent(node);
}

void RunShowCard(benchmark::State& state, int entryCount, bool shown) {
    UseCards(kb::GenerateWideCard(entryCount));
    TForm1& form = *g_window->form;
    kt::TreeNode wide = form.TreeView1->TopLevel(0);
    kt::TreeNode narrow = form.TreeView1->TopLevel(1);
    for (auto _ : state) {
        form.TreeView1->SetCurrent(narrow);  // shows the one-entry card
        ProcessEvents();
        SelectSilently(wide);
        const auto start = Clock::now();
        form.ShowCard();
        if (shown)
            ProcessEvents();
        state.SetIterationTime(SecondsSince(start));
    }
    if (form.StringGrid1->RowCount() != entryCount + 1)
        state.SkipWithError("grid incomplete");
}

void RunRemoveCard(benchmark::State& state, int count) {
    const Cards karts = kb::GenerateCards(count);
    for (auto _ : state) {
        Cards copy = karts;
        const auto start = Clock::now();
        kelvane::RemoveCard(copy, 1);
        state.SetIterationTime(SecondsSince(start));
        benchmark::DoNotOptimize(copy.data());
    }
}

void RunDeleteRebuild(benchmark::State& state, int count, Caches caches) {
    const Cards karts = kb::GenerateCards(count);
    TForm1& form = *g_window->form;
    for (auto _ : state) {
        UseCards(karts);
        SelectSilently(form.TreeView1->TopLevel(0));
        kt::MessageBoxScript::Reset();
        kt::MessageBoxScript::QueueAnswer(kt::mrYes);
        if (caches == Caches::kCold)
            kb::FlushCaches();
        const auto start = Clock::now();
        form.ToolButton8Click();
        state.SetIterationTime(SecondsSince(start));
        if (g_window->session.karts.size() != karts.size() - 1) {
            state.SkipWithError("the section was not deleted");
            break;
        }
    }
}

void RunEditValue(benchmark::State& state, int count) {
    const Cards karts = kb::GenerateCards(count);
    UseCards(karts);
    TForm1& form = *g_window->form;
    const kt::TreeNode middle = form.TreeView1->TopLevel(form.TreeView1->TopLevelCount() / 2);
    const auto index = static_cast<std::size_t>(kt::TreeView::Data(middle)) - 1;
    form.TreeView1->SetCurrent(middle);
    ProcessEvents();
    int step = 0;
    for (auto _ : state) {
        form.StringGrid1->SetRow(1);
        form.StringGrid1->SetCell(1, 1, "значение " + std::to_string(++step));
        const auto start = Clock::now();
        form.StringGrid1EditingDone();
        state.SetIterationTime(SecondsSince(start));
    }
    if (g_window->session.karts[index].entries[0].value != "значение " + std::to_string(step))
        state.SkipWithError("the value was not written back");
}

void Register() {
    auto add = [](const std::string& name, int iterations, auto function, auto... args) {
        kb::RegisterTimed(name, function, args...)->Iterations(iterations);
    };
    for (int count : {1000, 10000, 100000}) {
        const std::string n = std::to_string(count);
        const int iterations = IterationsFor(count);
        add("tree_floor/" + n, iterations, RunTreeFloor, count, Caches::kWarm);
        add("tree_floor_cold/" + n, iterations, RunTreeFloor, count, Caches::kCold);
        add("build_tree/" + n, iterations, RunBuildTree, count, false, Caches::kWarm);
        add("build_tree_cold/" + n, iterations, RunBuildTree, count, false, Caches::kCold);
        add("build_tree_shown/" + n, iterations, RunBuildTree, count, true, Caches::kWarm);
    }
    for (int entries : {1000, 10000}) {
        const std::string n = std::to_string(entries);
        add("show_card/" + n, IterationsFor(entries), RunShowCard, entries, false);
        add("show_card_shown/" + n, IterationsFor(entries), RunShowCard, entries, true);
    }
    for (int count : {1000, 10000, 100000}) {
        const std::string n = std::to_string(count);
        add("remove_card/" + n, IterationsFor(count), RunRemoveCard, count);
        add("delete_rebuild/" + n, IterationsFor(count), RunDeleteRebuild, count, Caches::kWarm);
        add("delete_rebuild_cold/" + n, IterationsFor(count), RunDeleteRebuild, count,
            Caches::kCold);
        add("edit_value/" + n, 200, RunEditValue, count);
    }
}

void PrintGrowth(const kb::RecordingReporter& reporter, const char* what, int from, int to,
                 const char* floor = nullptr) {
    const auto at = [&](const char* name, int n) {
        return reporter.Seconds(std::string(name) + "/" + std::to_string(n));
    };
    const double small = at(what, from);
    const double large = at(what, to);
    if (small <= 0 || large < 0)
        return;
    const double growth = large / small;
    std::printf("  %-18s %7d -> %-7d %12s -> %-12s x%6.2f (target <= ~12)%s", what, from, to,
                kb::FormatTime(small).c_str(), kb::FormatTime(large).c_str(), growth,
                growth <= 12.5 ? "" : "  NOT LINEAR");
    const double floorSmall = floor ? at(floor, from) : -1;
    const double floorLarge = floor ? at(floor, to) : -1;
    if (floorSmall > 0 && floorLarge > 0) {
        std::printf("  [floor x%.2f; %.1f x -> %.1f x the floor]", floorLarge / floorSmall,
                    small / floorSmall, large / floorLarge);
    }
    std::printf("\n");
}

void PrintLimit(const kb::RecordingReporter& reporter, const char* what, int n) {
    const double t = reporter.Seconds(std::string(what) + "/" + std::to_string(n));
    if (t < 0)
        return;
    std::printf("  %-18s %7d: %12s (target < 0.5 s) %s\n", what, n, kb::FormatTime(t).c_str(),
                t < 0.5 ? "met" : "MISSED");
}

void PrintSummary(const kb::RecordingReporter& reporter) {
    std::printf("\n==== Main window: time limits and growth ====\n");
    for (const char* what : {"build_tree", "build_tree_cold", "build_tree_shown", "delete_rebuild",
                             "delete_rebuild_cold", "remove_card"}) {
        PrintLimit(reporter, what, 100000);
    }
    for (const char* what : {"show_card", "show_card_shown"})
        PrintLimit(reporter, what, 10000);
    std::printf(
        "growth for 10 x the cards or entries (fastest repetition of each); the floor is\n"
        "tree_floor, one pass reading each card's id, parent, name and flag, with the caches\n"
        "as the figure has them (warm: the step just repeated; cold: flushed before it):\n");
    for (const char* what : {"tree_floor", "build_tree", "build_tree_shown", "delete_rebuild"}) {
        PrintGrowth(reporter, what, 1000, 10000, "tree_floor");
        PrintGrowth(reporter, what, 10000, 100000, "tree_floor");
    }
    for (const char* what : {"tree_floor_cold", "build_tree_cold", "delete_rebuild_cold"}) {
        PrintGrowth(reporter, what, 1000, 10000, "tree_floor_cold");
        PrintGrowth(reporter, what, 10000, 100000, "tree_floor_cold");
    }
    PrintGrowth(reporter, "remove_card", 1000, 10000);
    PrintGrowth(reporter, "remove_card", 10000, 100000);
    for (const char* what : {"show_card", "show_card_shown"})
        PrintGrowth(reporter, what, 1000, 10000);
}

void RegisterAll() {
    Register();
    kb::RegisterGiantTextBenchmarks(g_window->session, *g_window->form);
}

void PrintAllSummaries(const kb::RecordingReporter& reporter) {
    PrintSummary(reporter);
    kb::PrintGiantTextSummary(reporter);
}

}  // namespace

int main(int argc, char** argv) {
    return kb::RunOnMainWindow(argc, argv, g_window, RegisterAll, PrintAllSummaries);
}
