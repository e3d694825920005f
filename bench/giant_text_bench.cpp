// Texts no real card holds, in the main window, offscreen (each step then the pending events,
// layout and paint, processed):
//   memo_show/L        selecting a card whose notes have L lines, the "Заметки" tab in front,
//                      coming from a card without notes
//   memo_show_cold/L   the same with the caches flushed first
//   memo_leave/L       leaving that card while the memo has the focus: the focus moves to the
//                      tree (the notes are written back) and the card without notes is shown
//   memo_line/100MB    selecting a card whose notes are one line of 100 MB
//   grid_value/100MB   selecting a card with a value of 100 MB, the "Карточка" tab in front
//   grid_link/100MB    the same value flagged as a hyperlink (the custom drawing)
//   grid_name/100MB    a field name of 100 MB
//   tree_caption/100MB BuildTree of two sections, one named with 100 MB
//   grid_editor/100MB  F2 on the 100 MB value in edit mode: the cell editor opened and shown
//                      (a line edit lays out its whole text; measured, not avoided)
#include "bench/giant_text_bench.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <cstdio>
#include <string>
#include <utility>

#include "mainwindow/main_form.h"
#include "store/cards.h"
#include "store/session.h"
#include "toolkit/memo.h"
#include "toolkit/string_grid.h"
#include "toolkit/tool_button.h"
#include "toolkit/tree_view.h"

namespace kelvane::bench {
namespace {

constexpr std::size_t kHundredMegabytes = std::size_t{100} << 20;

Session* g_session = nullptr;
TForm1* g_form = nullptr;

void ProcessEvents() {
    QCoreApplication::processEvents();
}

std::string NoteLines(int count) {
    std::string notes;
    notes.reserve(static_cast<std::size_t>(count) * 48);
    for (int i = 0; i < count; ++i) {
        notes += "строка заметки номер ";
        notes += std::to_string(i);
        notes += "\r\n";
    }
    return notes;
}

// Cyrillic words and spaces, without a line break.
std::string OneLine(std::size_t bytes) {
    const std::string word = "значение ";
    std::string line;
    line.reserve(bytes + word.size());
    while (line.size() < bytes)
        line += word;
    line.resize(bytes);
    return line;
}

// Card 1 is the giant one, card 2 a small card with one entry and no notes.
Cards TwoCards(tkart giant) {
    Cards karts(2);
    karts[0] = std::move(giant);
    karts[0].id = 1;
    if (karts[0].name.empty())
        karts[0].name = "Большой";
    if (karts[0].entries.empty())
        karts[0].entries = {{"Поле", "значение", 0}};
    karts[1].id = 2;
    karts[1].name = "Маленький";
    karts[1].entries = {{"Логин", "user", 0}};
    return karts;
}

void UseCards(Cards karts) {
    g_session->karts = std::move(karts);
    g_form->BuildTree();
    ProcessEvents();
}

kt::TreeNode Giant() {
    return g_form->TreeView1->TopLevel(0);
}

kt::TreeNode Small() {
    return g_form->TreeView1->TopLevel(1);
}

void SelectSilently(kt::TreeNode node) {
    QSignalBlocker blocker(g_form->TreeView1);
    g_form->TreeView1->SetCurrent(node);
}

void ShowPage(QWidget* page) {
    g_form->PageControl1->setCurrentWidget(page);
    ProcessEvents();
}

enum class Caches { kWarm, kCold };

// Selecting the giant card, coming from the small one: what the user waits for.
void RunSelectGiant(benchmark::State& state, const tkart& giant, QWidget* page, Caches caches) {
    UseCards(TwoCards(giant));
    ShowPage(page);
    for (auto _ : state) {
        g_form->TreeView1->SetCurrent(Small());
        ProcessEvents();
        SelectSilently(Giant());
        if (caches == Caches::kCold)
            FlushCaches();
        const auto start = Clock::now();
        g_form->ShowCard();
        ProcessEvents();
        state.SetIterationTime(SecondsSince(start));
    }
    if (g_form->Memo1->Text() != giant.notes)
        state.SkipWithError("the notes shown are not the card's");
    UseCards({});
}

void RunMemoShow(benchmark::State& state, int lines, Caches caches) {
    tkart card;
    card.notes = NoteLines(lines);
    RunSelectGiant(state, card, g_form->TabSheet2, caches);
}

void RunMemoLine(benchmark::State& state) {
    tkart card;
    card.notes = OneLine(kHundredMegabytes);
    RunSelectGiant(state, card, g_form->TabSheet2, Caches::kWarm);
}

void RunGridEntry(benchmark::State& state, tzapkart entry) {
    tkart card;
    card.entries = {std::move(entry)};
    RunSelectGiant(state, card, g_form->TabSheet1, Caches::kWarm);
}

// The user reads the notes, then clicks the tree.
void RunMemoLeave(benchmark::State& state, int lines) {
    tkart card;
    card.notes = NoteLines(lines);
    UseCards(TwoCards(card));
    ShowPage(g_form->TabSheet2);
    QApplication::setActiveWindow(g_form);
    for (auto _ : state) {
        g_form->TreeView1->SetCurrent(Giant());
        ProcessEvents();
        g_form->Memo1->setFocus(Qt::MouseFocusReason);
        ProcessEvents();
        const auto start = Clock::now();
        g_form->TreeView1->setFocus(Qt::MouseFocusReason);
        g_form->TreeView1->SetCurrent(Small());
        ProcessEvents();
        state.SetIterationTime(SecondsSince(start));
    }
    if (g_session->karts[0].notes != card.notes)
        state.SkipWithError("the notes written back are not the card's");
    UseCards({});
}

void RunTreeCaption(benchmark::State& state) {
    tkart card;
    card.name = OneLine(kHundredMegabytes);
    const Cards karts = TwoCards(card);
    for (auto _ : state) {
        UseCards({});
        g_session->karts = karts;
        const auto start = Clock::now();
        g_form->BuildTree();
        ProcessEvents();
        state.SetIterationTime(SecondsSince(start));
    }
    UseCards({});
}

void SetEditMode(bool on) {
    g_form->ToolButton5->setChecked(on);
    g_form->ToolButton5Click();
}

void RunGridEditor(benchmark::State& state, const std::string& value) {
    tkart card;
    card.entries = {{"Поле", value, 0}};
    UseCards(TwoCards(card));
    ShowPage(g_form->TabSheet1);
    QApplication::setActiveWindow(g_form);
    SetEditMode(true);
    g_form->TreeView1->SetCurrent(Giant());
    ProcessEvents();
    kt::StringGrid& grid = *g_form->StringGrid1;
    for (auto _ : state) {
        grid.setFocus(Qt::OtherFocusReason);
        grid.SetCurrentCell(1, 1);
        ProcessEvents();
        const auto start = Clock::now();
        QTest::keyClick(&grid, Qt::Key_F2);
        ProcessEvents();
        state.SetIterationTime(SecondsSince(start));
        if (!grid.Editing()) {
            state.SkipWithError("no editor opened");
            break;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ProcessEvents();
    }
    SetEditMode(false);
    UseCards({});
}

}  // namespace

void RegisterGiantTextBenchmarks(Session& session, TForm1& form) {
    g_session = &session;
    g_form = &form;
    auto add = [](const std::string& name, int iterations, auto function, auto... args) {
        RegisterTimed(name, function, args...)->Iterations(iterations);
    };
    for (int lines : {1000000, 5000000}) {
        const std::string n = std::to_string(lines);
        const int iterations = lines > 1000000 ? 1 : 3;
        add("memo_show/" + n, iterations, RunMemoShow, lines, Caches::kWarm);
        add("memo_show_cold/" + n, iterations, RunMemoShow, lines, Caches::kCold);
        add("memo_leave/" + n, iterations, RunMemoLeave, lines);
    }
    add("memo_line/100MB", 2, RunMemoLine);
    const std::string value = OneLine(kHundredMegabytes);
    add("grid_value/100MB", 2, RunGridEntry, tzapkart{"Поле", value, 0});
    add("grid_link/100MB", 2, RunGridEntry, tzapkart{"Поле", value, kelvane::kAttrHyperlink});
    add("grid_name/100MB", 2, RunGridEntry, tzapkart{value, "значение", 0});
    add("tree_caption/100MB", 2, RunTreeCaption);
    add("grid_editor/100MB", 1, RunGridEditor, value);
}

void PrintGiantTextSummary(const RecordingReporter& reporter) {
    std::printf("\n==== Giant texts (fastest repetition) ====\n");
    for (const char* name : {"memo_show/1000000", "memo_show_cold/1000000"}) {
        const double t = reporter.Seconds(name);
        if (t >= 0) {
            std::printf("  %-24s %12s (target <= 0.5 s) %s\n", name, FormatTime(t).c_str(),
                        t <= 0.5 ? "met" : "MISSED");
        }
    }
    for (const char* name :
         {"memo_leave/1000000", "memo_show/5000000", "memo_show_cold/5000000", "memo_leave/5000000",
          "memo_line/100MB", "grid_value/100MB", "grid_link/100MB", "grid_name/100MB",
          "tree_caption/100MB", "grid_editor/100MB"}) {
        const double t = reporter.Seconds(name);
        if (t >= 0)
            std::printf("  %-24s %12s\n", name, FormatTime(t).c_str());
    }
}

}  // namespace kelvane::bench
