// The recovery file: a run's changes kept on disk by a thread of their own, read back after a
// run that never reached its end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "store/card_text.h"
#include "store/database_file.h"
#include "store/file_identity.h"
#include "store/modern_format.h"
#include "store/recovery_file.h"
#include "store/recovery_journal.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_dir.h"

void PrintTo(const tzapkart& entry, std::ostream* out) {
    *out << "{\"" << entry.name << "\", \"" << entry.value << "\", " << int{entry.attr} << "}";
}

void PrintTo(const tkart& card, std::ostream* out) {
    *out << "{" << card.parent << ", " << card.id << ", \"" << card.name << "\", {";
    for (const tzapkart& entry : card.entries) {
        PrintTo(entry, out);
        *out << " ";
    }
    *out << "}, \"" << card.notes << "\", " << card.expanded << "}";
}

namespace {

// Derived once and shared: the default key of Replay, and the classic key that a modern database's
// recovery must not open with.
const Keys kKeys = kelvane::DeriveKeys("пароль");
// Upper bound, in milliseconds, for the waits that must succeed; waits that must fail pass a
// shorter time of their own (100 or 1500).
constexpr int kWaitMs = 10000;

// Ids run from 1 in list order, so the card with id n sits at index n - 1; the tests rely on this
// when they name a card to the journal. Card 2 has card 1 as its parent, and the last card's notes
// span two lines.
Cards WrittenCards() {
    return {{0, 1, "Почта", {{"логин", "ivan", 0}, {"пароль", "тайна-почты", 1}}, "заметка", true},
            {1, 2, "Банк", {{"карта", "1234", 1}}, "", false},
            {0, 3, "Работа", {{"вход", "https://example.org", 2}}, "строка 1\r\nстрока 2", false}};
}

// AddCheckLines works on the serialised lines in place, so it has to come between serialising and
// writing.
void WriteDatabaseFile(const std::string& path, const Cards& karts) {
    Lines lines = kelvane::SerializeCards(karts);
    kelvane::AddCheckLines(lines);
    kelvane::WriteDatabase(path, kKeys, lines);
}

// The cards as a database file of them gives them back.
Cards SampleCards() {
    // Goes through the text form alone, with no file, key or check lines. Tests compare against
    // this instead of WrittenCards, so whatever the text form changes in a card is already part of
    // the expectation.
    Lines lines = kelvane::SerializeCards(WrittenCards());
    Cards karts;
    kelvane::ParseCards(lines, karts);
    return karts;
}

// Tells the file as it is at the moment of the call: taken before or after a rewrite, it decides
// whether a journal's base still matches the disk.
kelvane::FileIdentity IdentityOf(const std::string& path) {
    return kelvane::CurrentIdentity(path);
}

// A result other than kRecovered is recorded as a failure and the run is returned all the same,
// because the ASSERT macros cannot be used in a function that returns a value.
kelvane::RecoveredRun Replay(const std::string& path, const Keys& keys = kKeys) {
    kelvane::RecoveredRun run;
    EXPECT_EQ(kelvane::ReplayRecovery(ReadBytes(path), keys, run),
              kelvane::RecoveryReadResult::kRecovered);
    return run;
}

// The journal of a database of SampleCards at dir/my.kvd, read back from that file.
struct JournalOnFile {
    // The database is written first and its identity taken afterwards, so the base matches the
    // disk and the journal gets by without HandOver. The object behind ops and whatever onFailure
    // captures must outlive this one.
    explicit JournalOnFile(const TempDir& dir, kelvane::FileOps* ops = nullptr,
                           std::function<void(const std::string&)> onFailure = {})
        : dbPath(dir.File("my.kvd")) {
        WriteDatabaseFile(dbPath, WrittenCards());
        kelvane::RecoveryJournal::Setup setup;
        setup.dbPath = dbPath;
        setup.keys = kKeys;
        setup.base = IdentityOf(dbPath);
        setup.ops = ops;
        setup.onFailure = std::move(onFailure);
        journal = std::make_unique<kelvane::RecoveryJournal>(std::move(setup));
    }
    // Submitted() is read at the call, so the wait covers the changes made so far and none made
    // later. Tests call this before reading the file, since another thread writes it.
    bool Durable() { return journal->WaitDurable(journal->Submitted(), kWaitMs); }

    std::string dbPath;
    std::unique_ptr<kelvane::RecoveryJournal> journal;
};

TEST(RecoveryFile, NamedBesideTheDatabaseAndFitsAFileName) {
    EXPECT_EQ(kelvane::RecoveryPath("/home/u/", "my.kvd"), "/home/u/.my.kvd.recovery");
    EXPECT_EQ(kelvane::RecoveryName("база.kvd"), ".база.kvd.recovery");
    std::string longName;
    // "я" takes two bytes in UTF-8, so the loop ends at 300 bytes (150 letters), past the 255
    // bytes a file name may have. The checks below want both ends of the name kept, so what is cut
    // has to come out of the middle.
    while (longName.size() < 300)
        longName += "я";
    const std::string name = kelvane::RecoveryName(longName);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with(".recovery"));
    EXPECT_TRUE(name.starts_with(".я"));
}

// Every kind of change, in the order made, gives the cards the window holds.
TEST(RecoveryJournal, ReplaysEveryKindOfChangeOverTheFileTheRunRead) {
    TempDir dir;
    JournalOnFile run(dir);
    // Each edit is made twice, on this plain list and through the journal, and the two must agree
    // at the end.
    Cards expected = SampleCards();

    expected[1].entries[0].value = "5678";
    run.journal->CardChanged(expected[1]);
    // The journal hears of the new card only through CardChanged below; an addition has no call of
    // its own.
    kelvane::AppendCard(expected, 2);
    expected[3].name = "Новая";
    run.journal->CardChanged(expected[3]);
    kelvane::RemoveCard(expected, 1 + 2);  // "Работа"; "Новая" becomes card 3
    // Ids close up after a removal: card 4 is now card 3, at index 2. The draft that follows uses
    // the new numbering, so the replay has to renumber at the same point.
    run.journal->CardRemoved(3);
    // A copy, so that the written card in expected stays as it was until the draft is put in its
    // place below.
    tkart typed = expected[2];
    typed.notes = "набрано, но не записано";
    run.journal->Draft(typed);
    ASSERT_TRUE(run.Durable());

    const kelvane::RecoveredRun recovered = Replay(run.journal->Path());
    expected[2] = typed;
    EXPECT_EQ(recovered.karts, expected);
    EXPECT_FALSE(recovered.droppedTail);
    EXPECT_TRUE(kelvane::IsSameFile(recovered.start.base, IdentityOf(run.dbPath)));
    // The two clocks are read at different moments, hence a tolerance of a minute either way
    // instead of equality.
    EXPECT_LE(std::abs(recovered.start.when - std::time(nullptr)), 60);
}

// An editor closed without writing back leaves the card as written.
TEST(RecoveryJournal, AnEndedDraftIsNotRestored) {
    TempDir dir;
    JournalOnFile run(dir);
    tkart typed = SampleCards()[0];
    typed.name = "отменено";
    run.journal->Draft(typed);
    // No CardChanged comes between the draft and its end, so the replay must fall back to the card
    // as the database has it.
    run.journal->DraftEnded();
    ASSERT_TRUE(run.Durable());
    EXPECT_EQ(Replay(run.journal->Path()).karts, SampleCards());
}

TEST(RecoveryJournal, HoldsNoPlaintextAndIsTheOwnersOnly) {
    TempDir dir;
    JournalOnFile run(dir);
    tkart card = SampleCards()[0];
    card.entries[1].value = "новый-секрет";
    run.journal->CardChanged(card);
    ASSERT_TRUE(run.Durable());
    const std::string bytes = ReadBytes(run.journal->Path());
    // The first three and the last come from the database's own cards, "новый-секрет" from the
    // change, so both sources are searched for.
    for (const char* secret : {"Почта", "ivan", "тайна-почты", "новый-секрет", "заметка"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_EQ(FileMode(run.journal->Path()), 0600u);
    // With a wrong key the very same bytes must give kNotOpened, not a recovery with a dropped
    // tail.
    kelvane::RecoveredRun other;
    EXPECT_EQ(kelvane::ReplayRecovery(bytes, kelvane::DeriveKeys("другой"), other),
              kelvane::RecoveryReadResult::kNotOpened);
}

// A power cut can leave any prefix of the last write: each prefix replays, to the records
// it holds whole, and a damaged byte ends the replay at its record.
TEST(RecoveryJournal, ATornOrDamagedTailIsDroppedAndTheRestReplays) {
    TempDir dir;
    JournalOnFile run(dir);
    Cards first = SampleCards();
    first[0].name = "Почта 1";
    run.journal->CardChanged(first[0]);
    ASSERT_TRUE(run.Durable());
    // The file now holds the start and the first change, whole. Everything past this size belongs
    // to the second change.
    const std::size_t startSize = ReadBytes(run.journal->Path()).size();
    Cards second = first;
    second[0].name = "Почта 2";
    run.journal->CardChanged(second[0]);
    ASSERT_TRUE(run.Durable());
    const std::string whole = ReadBytes(run.journal->Path());
    // Without growth the loop below would run no rounds and prove nothing.
    ASSERT_GT(whole.size(), startSize);

    // At size == startSize the cut falls exactly between records, so nothing is dropped; from
    // startSize + 1 on, a partial record is there and droppedTail must say so. The cards are those
    // of the first change in each round.
    for (std::size_t size = startSize; size < whole.size(); ++size) {
        kelvane::RecoveredRun cut;
        ASSERT_EQ(kelvane::ReplayRecovery(std::string_view(whole).substr(0, size), kKeys, cut),
                  kelvane::RecoveryReadResult::kRecovered)
            << size;
        EXPECT_EQ(cut.karts, first) << size;
        EXPECT_EQ(cut.droppedTail, size > startSize) << size;
    }
    std::string damaged = whole;
    // Flips one bit in the third byte from the end. The length stays right, so the record has to
    // be refused for its content.
    damaged[whole.size() - 3] = static_cast<char>(damaged[whole.size() - 3] ^ 0x40);
    kelvane::RecoveredRun replayed;
    ASSERT_EQ(kelvane::ReplayRecovery(damaged, kKeys, replayed),
              kelvane::RecoveryReadResult::kRecovered);
    EXPECT_EQ(replayed.karts, first);
    EXPECT_TRUE(replayed.droppedTail);
    // The cuts and the damage were made on copies; the file itself still gives the second change.
    EXPECT_EQ(Replay(run.journal->Path()).karts, second);
}

// A file cut inside its first record, or of another kind, opens nothing.
TEST(RecoveryJournal, AFileWithoutAWholeStartOpensNothing) {
    TempDir dir;
    JournalOnFile run(dir);
    run.journal->CardChanged(SampleCards()[0]);
    ASSERT_TRUE(run.Durable());
    const std::string whole = ReadBytes(run.journal->Path());
    // Even one byte short of the whole opens nothing, so the journal's first write, with the first
    // change in it, counts as a single record. A cut in a later record only loses that record, as
    // the test above shows.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{7}, std::size_t{40}, whole.size() / 2, whole.size() - 1}) {
        kelvane::RecoveredRun cut;
        EXPECT_EQ(kelvane::ReplayRecovery(std::string_view(whole).substr(0, size), kKeys, cut),
                  kelvane::RecoveryReadResult::kNotOpened)
            << size;
    }
}

// The cards of a database that changed since the run read it come from the run itself.
TEST(RecoveryJournal, AskedForTheCardsWhenTheFileIsAnotherByNow) {
    TempDir dir;
    const std::string dbPath = dir.File("my.kvd");
    WriteDatabaseFile(dbPath, WrittenCards());
    kelvane::RecoveryJournal::Setup setup;
    setup.dbPath = dbPath;
    setup.keys = kKeys;
    // Must be taken before the second write below: the base then describes a file that is no
    // longer there, and the journal cannot take its cards from the disk.
    setup.base = IdentityOf(dbPath);
    WriteDatabaseFile(dbPath, {{0, 1, "Чужая версия", {}, "", false}});
    kelvane::RecoveryJournal journal(std::move(setup));
    Cards karts = SampleCards();
    karts[0].name = "Изменено";
    journal.CardChanged(karts[0]);
    // NeedsCards turns true on the journal's own time, so it is polled for up to 5 seconds (500
    // rounds of 10 ms).
    for (int i = 0; i < 500 && !journal.NeedsCards(); ++i)
        ::usleep(10000);
    ASSERT_TRUE(journal.NeedsCards());
    // Nothing can become durable before the cards are handed over, as there is nothing yet to
    // replay the change onto.
    EXPECT_FALSE(journal.WaitDurable(journal.Submitted(), 100));
    // The list handed over already has the first change in it. The change after it goes the usual
    // way, and the replay must show both.
    journal.HandOver(karts);
    karts[1].name = "Потом";
    journal.CardChanged(karts[1]);
    ASSERT_TRUE(journal.WaitDurable(journal.Submitted(), kWaitMs));
    EXPECT_EQ(Replay(journal.Path()).karts, karts);
}

// A file grown past the cards it started with starts anew, with the same cards.
TEST(RecoveryJournal, StartsAnewOnceTheChangesOutgrowTheCards) {
    TempDir dir;
    JournalOnFile run(dir);
    tkart card = SampleCards()[0];
    std::size_t largest = 0;
    for (int i = 0; i < 400; ++i) {
        // 400 rounds of 8000 bytes make 3200000 bytes of notes, more than the limit of 3145728 (3u
        // << 20) checked below. The letter differs from one round to the next, so the final
        // comparison can tell the last round from the one before.
        card.notes = std::string(8000, 'a' + static_cast<char>(i % 26));
        run.journal->CardChanged(card);
        // Waiting in each round gets every change to the disk by itself, and the peak size is
        // measured instead of only the final one.
        ASSERT_TRUE(run.Durable());
        largest = std::max(
            largest, static_cast<std::size_t>(std::filesystem::file_size(run.journal->Path())));
    }
    EXPECT_LT(largest, 3u << 20);
    Cards expected = SampleCards();
    expected[0] = card;
    EXPECT_EQ(Replay(run.journal->Path()).karts, expected);
}

// A link where the recovery goes is replaced, never followed.
TEST(RecoveryJournal, NeverWritesThroughALink) {
    TempDir dir;
    const std::string elsewhere = dir.File("elsewhere");
    WriteBytes(elsewhere, "не трогать");
    // The link has to be in place before the journal starts, under the very name the journal will
    // use.
    ASSERT_EQ(::symlink(elsewhere.c_str(), dir.File(".my.kvd.recovery").c_str()), 0);
    JournalOnFile run(dir);
    run.journal->CardChanged(SampleCards()[0]);
    ASSERT_TRUE(run.Durable());
    EXPECT_EQ(ReadBytes(elsewhere), "не трогать");
    struct stat info {};
    // lstat looks at the entry itself; stat would follow a link and report a regular file either
    // way.
    ASSERT_EQ(::lstat(run.journal->Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST(RecoveryJournal, RemovedAtACleanEndAndKeptOtherwise) {
    TempDir dir;
    {
        // Destroyed at the end of the block without Remove, as in a run that never reached its
        // end, so the file must stay.
        JournalOnFile run(dir);
        run.journal->CardChanged(SampleCards()[0]);
        ASSERT_TRUE(run.Durable());
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File(".my.kvd.recovery")));
    // Starts with the earlier recovery still lying at its path.
    JournalOnFile run(dir);
    run.journal->CardChanged(SampleCards()[0]);
    ASSERT_TRUE(run.Durable());
    run.journal->Remove();
    // The listing is compared whole, so a leftover temporary file would fail the test too.
    EXPECT_EQ(dir.Listing(), "my.kvd");
}

// Each write, flush and rename of the recovery failing: said once, the run goes on, and no
// file is left that would not replay.
class RecoveryJournalFaults : public ::testing::TestWithParam<InjectedFaults::Op> {};

TEST_P(RecoveryJournalFaults, ToldOnceAndNothingTornIsLeft) {
    TempDir dir;
    InjectedFaults faults;
    // Every call of this one operation fails, not just the first, so a retry cannot succeed. Only
    // the journal gets the faults; JournalOnFile writes the database without them.
    faults.failEvery[GetParam()] = EIO;
    // Atomic because the callback may run on the journal's thread. The plain string beside it is
    // read only after the block below has destroyed the journal.
    std::atomic<int> told{0};
    std::string reason;
    {
        JournalOnFile run(dir, &faults, [&](const std::string& why) {
            reason = why;
            ++told;
        });
        for (int i = 0; i < 3; ++i) {
            tkart card = SampleCards()[0];
            card.name = "попытка " + std::to_string(i);
            run.journal->CardChanged(card);
            EXPECT_FALSE(run.journal->WaitDurable(run.journal->Submitted(), 1500));
        }
    }
    // Three changes failed, yet the callback ran once.
    EXPECT_EQ(told.load(), 1);
    EXPECT_NE(reason.find(".my.kvd"), std::string::npos) << reason;
    EXPECT_EQ(dir.Listing(), "my.kvd");
}

INSTANTIATE_TEST_SUITE_P(EachStep, RecoveryJournalFaults,
                         ::testing::Values(InjectedFaults::Op::kWrite, InjectedFaults::Op::kFsync,
                                           InjectedFaults::Op::kRenameat),
                         [](const auto& param) { return std::string(OpName(param.param)); });

}  // namespace

namespace {

// A modern database's journal reads the database with the run's modern key, and its recovery
// opens with that key only.
TEST(RecoveryJournal, AModernDatabasesRecoveryIsUnderItsModernKey) {
    TempDir dir;
    const std::string dbPath = dir.File("my.kvd");
    // The same password as kKeys, so the refusal at the end comes from the kind of key and not
    // from a different password.
    const kelvane::DatabaseKey modern(kelvane::MakeModernKey("пароль", kelvane::kMinimumKdf));
    Lines lines = kelvane::SerializeCards(WrittenCards());
    kelvane::AddCheckLines(lines);
    kelvane::WriteDatabase(dbPath, modern, lines);
    kelvane::RecoveryJournal::Setup setup;
    setup.dbPath = dbPath;
    setup.keys = modern;
    setup.base = IdentityOf(dbPath);
    kelvane::RecoveryJournal journal(std::move(setup));
    Cards expected = SampleCards();
    expected[0].name = "Изменено";
    journal.CardChanged(expected[0]);
    ASSERT_TRUE(journal.WaitDurable(journal.Submitted(), kWaitMs));

    kelvane::RecoveredRun recovered;
    const std::string bytes = ReadBytes(journal.Path());
    EXPECT_EQ(kelvane::ReplayRecovery(bytes, modern, recovered),
              kelvane::RecoveryReadResult::kRecovered);
    EXPECT_EQ(recovered.karts, expected);
    kelvane::RecoveredRun classic;
    // Only success is ruled out here; which of the other results comes back is left open.
    EXPECT_NE(kelvane::ReplayRecovery(bytes, kKeys, classic),
              kelvane::RecoveryReadResult::kRecovered);
}

}  // namespace
