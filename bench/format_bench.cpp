// The two database formats against each other, on this machine:
//   guess/classic   one password guess against a classic file as an attacker makes it: the
//                   keys of the guess (two MD5), the first 136 bytes deciphered, the check line
//                   compared with the MD5 of the salt line
//   guess/modern    one guess against a modern file: Argon2id with the parameters a conversion
//                   on this machine chooses (TunedKdfParams), the key check compared
//   open/classic/N, open/modern/N   OpenDatabase + ParseCards of N generated cards, the
//                   derivation included (the modern one run here, not on another thread)
//   open_without_kdf/modern/N   the same with the key already derived: header, seal, lines
//   kdf/modern      the derivation alone
// Guesses run on one core; an attacker with more cores, or a GPU against MD5, multiplies the
// classic figure far more than the modern one, whose memory each guess needs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/generate.h"
#include "bench/support.h"
#include "store/card_text.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/kdf_tuning.h"
#include "store/lines.h"
#include "store/modern_format.h"

namespace {

namespace kb = kelvane::bench;
using kb::Clock;
using kb::SecondsSince;

constexpr int kOpenCards = 100000;

struct Files {
    kelvane::KdfParams tuned;
    kelvane::ModernKey modernKey;
    std::string classicPath;
    std::string modernPath;
    std::string classicBytes;
    std::string modernBytes;
};

Files& TheFiles() {
    static Files files;
    return files;
}

void Prepare(const std::string& dir) {
    Files& files = TheFiles();
    files.tuned = kelvane::TunedKdfParams();
    files.modernKey = kelvane::MakeModernKey(kb::kBenchPassword, files.tuned);
    const Cards karts = kb::GenerateCards(kOpenCards);
    Lines lines = kelvane::SerializeCards(karts);
    kelvane::AddCheckLines(lines);
    files.classicPath = dir + "classic.kvd";
    files.modernPath = dir + "modern.kvd";
    kelvane::WriteDatabase(files.classicPath, kelvane::DeriveKeys(kb::kBenchPassword), lines);
    kelvane::WriteDatabase(files.modernPath, kelvane::DatabaseKey(files.modernKey), lines);
    files.classicBytes = kb::ReadFileBytes(files.classicPath);
    files.modernBytes = kb::ReadFileBytes(files.modernPath);
}

// The check and salt lines with their line ends take 32 + 2 + 96 + 2 bytes: 17 blocks.
bool ClassicGuess(const std::string& fileBytes, const std::string& guess) {
    const Keys keys = kelvane::DeriveKeys(guess);
    std::string head = kelvane::DecipherBytes(std::string_view(fileBytes).substr(0, 136), keys);
    return head.size() >= 130 && head.compare(0, 32, kelvane::Md5Hex(head.substr(34, 96))) == 0;
}

bool ModernGuess(const kelvane::ModernHeader& header, const std::string& guess) {
    kelvane::ModernKey key = kelvane::DeriveModernKey(guess, header.kdf, header.salt);
    const bool match = kelvane::KeyCheckMatches(header, key);
    kelvane::Wipe(key);
    return match;
}

void RunGuessClassic(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(
            ClassicGuess(TheFiles().classicBytes, "guess" + std::to_string(++n)));
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetItemsProcessed(state.iterations());
}

void RunGuessModern(benchmark::State& state) {
    const kelvane::ModernHeader header =
        kelvane::ParseModernHeader(TheFiles().modernBytes, TheFiles().modernPath);
    int n = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(ModernGuess(header, "guess" + std::to_string(++n)));
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetItemsProcessed(state.iterations());
}

void RunOpen(benchmark::State& state, const std::string* path) {
    for (auto _ : state) {
        const auto start = Clock::now();
        kelvane::DatabaseKey key;
        Lines dbLines;
        Cards karts;
        if (!kelvane::OpenDatabase(*path, kb::kBenchPassword, key, dbLines)) {
            state.SkipWithError("the password did not open the file");
            break;
        }
        kelvane::ParseCards(std::move(dbLines), karts);
        state.SetIterationTime(SecondsSince(start));
        if (karts.size() != static_cast<std::size_t>(kOpenCards)) {
            state.SkipWithError("other cards");
            break;
        }
    }
}

void RunOpenWithoutKdf(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string bytes = kb::ReadFileBytes(TheFiles().modernPath);
        const kelvane::ModernHeader header = kelvane::ParseModernHeader(bytes, "bench");
        Lines dbLines;
        Cards karts;
        if (!kelvane::OpenModernWithKey(bytes, header, TheFiles().modernKey, "bench", dbLines)) {
            state.SkipWithError("the key did not open the file");
            break;
        }
        kelvane::ParseCards(std::move(dbLines), karts);
        state.SetIterationTime(SecondsSince(start));
    }
}

void RunKdf(benchmark::State& state) {
    const kelvane::ModernKey& key = TheFiles().modernKey;
    for (auto _ : state) {
        const auto start = Clock::now();
        kelvane::ModernKey derived =
            kelvane::DeriveModernKey(kb::kBenchPassword, key.kdf, key.salt);
        state.SetIterationTime(SecondsSince(start));
        kelvane::Wipe(derived);
    }
}

void PrintSummary(const kb::RecordingReporter& reporter) {
    const Files& files = TheFiles();
    const double classic = reporter.Seconds("guess/classic");
    const double modern = reporter.Seconds("guess/modern");
    const std::string n = std::to_string(kOpenCards);
    std::printf("\n==== Password guesses on one core ====\n");
    std::printf("modern parameters tuned here: Argon2id %llu MiB, %u passes\n",
                static_cast<unsigned long long>(files.tuned.memoryBytes / kelvane::kMiB),
                files.tuned.passes);
    if (classic > 0 && modern > 0) {
        std::printf("classic: %.0f guesses/s   modern: %.2f guesses/s   ratio %.0f : 1\n",
                    1 / classic, 1 / modern, modern / classic);
    }
    std::printf("\n==== Open of %d cards (file %.1f MB) ====\n", kOpenCards,
                static_cast<double>(files.modernBytes.size()) / 1e6);
    std::printf("  classic open + parse             %12s\n",
                kb::FormatTime(reporter.Seconds("open/classic/" + n)).c_str());
    std::printf("  modern open + parse              %12s\n",
                kb::FormatTime(reporter.Seconds("open/modern/" + n)).c_str());
    std::printf("    of which the key derivation    %12s\n",
                kb::FormatTime(reporter.Seconds("kdf/modern")).c_str());
    std::printf("    without the derivation         %12s\n",
                kb::FormatTime(reporter.Seconds("open_without_kdf/modern/" + n)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (!kb::InitializeBenchmarks(argc, argv))
        return 1;
    kb::TempDir temp;
    Prepare(temp.Path());
    const std::string n = std::to_string(kOpenCards);
    kb::RegisterTimed("guess/classic", RunGuessClassic)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5);
    kb::RegisterTimed("guess/modern", RunGuessModern)->Iterations(5);
    kb::RegisterTimed("open/classic/" + n, RunOpen, &TheFiles().classicPath)->Iterations(3);
    kb::RegisterTimed("open/modern/" + n, RunOpen, &TheFiles().modernPath)->Iterations(3);
    kb::RegisterTimed("open_without_kdf/modern/" + n, RunOpenWithoutKdf)->Iterations(3);
    kb::RegisterTimed("kdf/modern", RunKdf)->Iterations(5);
    kb::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
