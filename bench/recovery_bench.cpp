// The recovery file at 1 000, 10 000 and 100 000 generated cards:
//   change           what a change costs the thread that edits the cards: one card handed
//                    over to the journal (its copy and the lock)
//   first_change     the same for the run's first change: the journal made, its thread started
//   durable          from a change handed over to its record flushed to disk (fsync), the
//                    journal already running
//   first_durable    from the first change to the file on disk: the database file read and
//                    parsed by the journal's thread, all cards sealed, written, flushed and
//                    renamed into place
//   restore_1000     the start after a lost run of 1 000 changes: the file read, opened and
//                    replayed into cards
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/support.h"
#include "store/cipher.h"
#include "store/file_identity.h"
#include "store/file_io.h"
#include "store/recovery_file.h"
#include "store/recovery_journal.h"

namespace kb = kelvane::bench;
using kb::Clock;
using kb::SecondsSince;

namespace {

struct Database {
    int count = 0;
    std::string dir;
    std::string path;
    Keys keys{};
    Cards karts;
    kelvane::FileIdentity identity;
};

std::vector<std::unique_ptr<Database>>& Databases() {
    static std::vector<std::unique_ptr<Database>> databases;
    return databases;
}

void Prepare(const std::string& root, int count) {
    auto db = std::make_unique<Database>();
    db->count = count;
    db->dir = root + std::to_string(count) + "/";
    std::filesystem::create_directories(db->dir);
    db->path = db->dir + "my.kvd";
    db->keys = kelvane::DeriveKeys(kb::kBenchPassword);
    db->karts = kb::GenerateCards(count);
    kb::WriteDatabaseFile(db->path, db->keys, db->karts);
    db->identity = kelvane::CurrentIdentity(db->path);
    Databases().push_back(std::move(db));
}

std::unique_ptr<kelvane::RecoveryJournal> NewJournal(const Database& db) {
    kelvane::RecoveryJournal::Setup setup;
    setup.dbPath = db.path;
    setup.keys = db.keys;
    setup.base = db.identity;
    return std::make_unique<kelvane::RecoveryJournal>(std::move(setup));
}

// A card in the middle of the database with its first value one letter longer each time.
tkart Changed(const Database& db, int step) {
    tkart card = db.karts[db.karts.size() / 2];
    card.entries[0].value += std::to_string(step);
    return card;
}

void Durable(kelvane::RecoveryJournal& journal) {
    if (!journal.WaitDurable(journal.Submitted(), 60000))
        throw std::runtime_error("the recovery file was not written");
}

void BM_Change(benchmark::State& state, Database* db) {
    auto journal = NewJournal(*db);
    journal->CardChanged(Changed(*db, 0));
    Durable(*journal);
    int step = 1;
    for (auto _ : state) {
        const tkart card = Changed(*db, step++);
        const auto start = Clock::now();
        journal->CardChanged(card);
        state.SetIterationTime(SecondsSince(start));
        Durable(*journal);
    }
    journal->Remove();
}

void BM_FirstChange(benchmark::State& state, Database* db) {
    for (auto _ : state) {
        const tkart card = Changed(*db, 1);
        const auto start = Clock::now();
        auto journal = NewJournal(*db);
        journal->CardChanged(card);
        state.SetIterationTime(SecondsSince(start));
        Durable(*journal);
        journal->Remove();
    }
}

void BM_Durable(benchmark::State& state, Database* db) {
    auto journal = NewJournal(*db);
    journal->CardChanged(Changed(*db, 0));
    Durable(*journal);
    int step = 1;
    for (auto _ : state) {
        const tkart card = Changed(*db, step++);
        const auto start = Clock::now();
        journal->CardChanged(card);
        Durable(*journal);
        state.SetIterationTime(SecondsSince(start));
    }
    journal->Remove();
}

void BM_FirstDurable(benchmark::State& state, Database* db) {
    for (auto _ : state) {
        const tkart card = Changed(*db, 1);
        const auto start = Clock::now();
        auto journal = NewJournal(*db);
        journal->CardChanged(card);
        Durable(*journal);
        state.SetIterationTime(SecondsSince(start));
        journal->Remove();
    }
}

void BM_Restore(benchmark::State& state, Database* db) {
    {
        auto journal = NewJournal(*db);
        for (int step = 0; step < 1000; ++step) {
            journal->CardChanged(Changed(*db, step));
            Durable(*journal);
        }
    }
    const std::string path = kelvane::RecoveryPath(db->dir, "my.kvd");
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string bytes = kelvane::ReadWholeFile(path, kelvane::kMaxRecoveryBytes);
        kelvane::RecoveredRun run;
        if (kelvane::ReplayRecovery(bytes, db->keys, run) !=
                kelvane::RecoveryReadResult::kRecovered ||
            run.karts.size() != db->karts.size())
            throw std::runtime_error("the recovery file did not replay");
        state.SetIterationTime(SecondsSince(start));
    }
    std::remove(path.c_str());
}

void Register(Database* db) {
    const std::string n = std::to_string(db->count);
    const int slow = db->count >= 100000 ? 5 : 20;
    kb::RegisterTimed("change/" + n, BM_Change, db)->Iterations(200);
    kb::RegisterTimed("first_change/" + n, BM_FirstChange, db)->Iterations(slow);
    kb::RegisterTimed("durable/" + n, BM_Durable, db)->Iterations(50);
    kb::RegisterTimed("first_durable/" + n, BM_FirstDurable, db)->Iterations(slow);
    kb::RegisterTimed("restore_1000/" + n, BM_Restore, db)->Iterations(slow);
}

}  // namespace

int main(int argc, char** argv) {
    if (!kb::InitializeBenchmarks(argc, argv))
        return 1;
    kb::TempDir temp;
    for (int count : {1000, 10000, 100000})
        Prepare(temp.Path(), count);
    for (const auto& db : Databases())
        Register(db.get());
    kb::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
