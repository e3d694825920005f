// The card store against what any implementation of the file format must at least do.
//
// For 1 000, 10 000 and 100 000 generated cards, in one process so that the ratios hold on a
// noisy machine:
//   floor        read the file's bytes, XOR every 8-byte block with its key, count the lines
//   floor_identity  the same with the file's status taken and its bytes digested (SHA-256)
//                first: the least an open that remembers the file's identity does
//   open         ReadDatabase + ParseCards (the lines moved in, as the program does)
//   open_identity  the same, remembering the file's identity (status and SHA-256 of its bytes)
//                as the password dialog does
//   save         SerializeCards + AddCheckLines + WriteDatabase
//   check        the look at the file before the save at exit: CurrentIdentity (status, read,
//                SHA-256) compared with the identity remembered at the open
//   save_checked check + save, what the program does at exit (without the backup)
//   write_fsync  a plain write of the same file bytes, flushed to disk with fsync
//   backup       MakeBackup of the database file: the verified archive (below) moved into
//                the ring
//   archive      the verified archive alone, as the background work makes it: Deflate 9 in
//                memory, written to its temporary file and flushed, read back and compared
//   zlib9        raw Deflate (no zlib wrapper, window 15, memLevel 8) at level 9 of the same
//                bytes in memory
//   zlib9_read_back  zlib9, its output written to a file and flushed (fsync), then raw
//                Inflate of it and SHA-256 of the bytes: the least an archive that is flushed
//                and read back costs
//   exit_prepared  the save at exit after one change as the program makes it, with the archive
//                made beforehand by the background work: the look at the file, SerializeCards +
//                AddCheckLines, the comparison with the text read (sizes differ), the archive
//                moved into the ring, WriteDatabase
//   exit_prepared_same_size  the same after a change that keeps the text's size, so that the
//                comparison digests the text
//   background_start  what the first change costs the window: starting the background work
//   open_digested  the open as the password dialog and the window make it: OpenDatabase from
//                the password (a large file read a piece at a time, its identity taken
//                meanwhile), then the parse with the digest of the card text the window takes
//                (for the save at exit to tell a run that changed nothing)
//   floor_identity_cold, open_digested_cold  the same with the processor's caches flushed
//                before each iteration
// and, in a fresh child process, the resident-memory peak of an open and of the background
// archive above the baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/generate.h"
#include "bench/support.h"
#include "store/archive_writer.h"
#include "store/background_archive.h"
#include "store/backup.h"
#include "store/card_open.h"
#include "store/card_text.h"
#include "store/cards.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/database_save.h"
#include "store/file_identity.h"
#include "store/lines.h"
#include "store/text_digest.h"

namespace kb = kelvane::bench;

namespace {

using kelvane::bench::Clock;
using kelvane::bench::SecondsSince;

struct Database {
    int count = 0;
    std::string dir;  // its own directory, so that the backup slots of the sizes stay apart
    std::string name;
    std::string path;
    std::string exitDir;  // the exit's database, rewritten by each exit, and its ring
    std::string exitPath;
    std::string savePath;
    std::string plainPath;
    Cards karts;
    std::string fileBytes;
    std::size_t plaintextSize = 0;
    std::size_t lineCount = 0;
};

const Keys& BenchKeys() {
    static const Keys keys = kelvane::DeriveKeys(kb::kBenchPassword);
    return keys;
}

// The floor of an open: the file's bytes, deciphered block by block, and its lines counted
// by the line-break rule (CR LF, lone CR, lone LF); with identity, their digest too. Returns
// the line count.
std::size_t FloorOpen(const std::string& path, const Keys& keys, bool identity = false) {
    static_assert(std::endian::native == std::endian::little);
    const kelvane::FileIdentity before =
        identity ? kelvane::StatusOf(path) : kelvane::FileIdentity{};
    std::string bytes = kb::ReadFileBytes(path);
    if (identity)
        benchmark::DoNotOptimize(kelvane::IdentityOfRead(path, before, bytes));
    char* data = bytes.data();
    const std::size_t blocks = bytes.size() / 8;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint64_t word;
        std::memcpy(&word, data + 8 * b, 8);
        word ^= keys[b & 7];
        std::memcpy(data + 8 * b, &word, 8);
    }
    std::size_t lines = 0;
    const std::size_t size = blocks * 8;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        lines += (c == '\n') | (c == '\r' && (i + 1 == size || data[i + 1] != '\n'));
    }
    return lines;
}

void PlainWriteAndFlush(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            throw std::runtime_error("cannot write " + path);
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(fd) != 0)
        throw std::runtime_error("cannot flush " + path);
    ::close(fd);
}

// Raw Deflate of bytes at level 9.
std::vector<unsigned char> Deflated9(const std::string& bytes, int memLevel) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

std::vector<Database>& Databases() {
    static std::vector<Database> databases;
    return databases;
}

void Prepare(const std::string& root, int count) {
    Database db;
    db.count = count;
    db.dir = root + "db" + std::to_string(count) + "/";
    std::filesystem::create_directories(db.dir);
    db.name = "bench.kvd";
    db.path = db.dir + db.name;
    db.savePath = db.dir + "saved.kvd";
    db.plainPath = db.dir + "plain.bin";
    db.exitDir = db.dir + "exit/";
    db.exitPath = db.exitDir + db.name;
    std::filesystem::create_directories(db.exitDir);
    db.karts = kb::GenerateCards(count);
    db.plaintextSize = kb::PlaintextOf(db.karts).size();
    kb::WriteDatabaseFile(db.path, BenchKeys(), db.karts);
    db.fileBytes = kb::ReadFileBytes(db.path);
    db.lineCount = FloorOpen(db.path, BenchKeys());
    Databases().push_back(std::move(db));
}

// Cold: the processor's caches flushed before each iteration, untimed, as after a pause.
enum class Caches { kWarm, kCold };

void RunFloor(benchmark::State& state, const Database* db, bool identity, Caches caches) {
    for (auto _ : state) {
        if (caches == Caches::kCold)
            kb::FlushCaches();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(FloorOpen(db->path, BenchKeys(), identity));
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

// How much of the password dialog's open is timed besides the read and the parse.
enum class OpenSteps { kReadAndParse, kWithIdentity, kWithIdentityAndDigest };

void RunOpen(benchmark::State& state, const Database* db, OpenSteps steps, Caches caches) {
    const bool withIdentity = steps != OpenSteps::kReadAndParse;
    for (auto _ : state) {
        Cards karts;
        if (caches == Caches::kCold)
            kb::FlushCaches();
        const auto start = Clock::now();
        Lines dbLines;
        kelvane::FileIdentity identity;
        bool verified = false;
        if (steps == OpenSteps::kWithIdentityAndDigest) {
            // The open the password dialog makes: from the password, a large file read a
            // piece at a time.
            kelvane::DatabaseKey key;
            verified = kelvane::OpenDatabase(db->path, kb::kBenchPassword, key, dbLines, &identity);
        } else {
            verified = kelvane::ReadDatabase(db->path, BenchKeys(), dbLines,
                                             withIdentity ? &identity : nullptr);
        }
        bool parsed = true;
        if (steps == OpenSteps::kWithIdentityAndDigest) {
            // As the window takes the cards: digested and parsed at once.
            const kelvane::OpenedCards opened =
                kelvane::ParseCardsDigested(std::move(dbLines), karts);
            benchmark::DoNotOptimize(opened.cardText);
            parsed = !opened.parseError;
        } else {
            kelvane::ParseCards(std::move(dbLines), karts);  // gives the lines up as it reads
        }
        state.SetIterationTime(SecondsSince(start));
        if (!verified || !parsed || karts.size() != db->karts.size() ||
            (withIdentity && !identity.steady)) {
            state.SkipWithError("open gave other cards");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

// The file is as it was read: the save goes on.
void CheckUnchanged(const Database* db, const kelvane::FileIdentity& known) {
    if (kelvane::ChangeBetween(known, kelvane::CurrentIdentity(db->path)) !=
        kelvane::FileChange::kNone) {
        throw std::runtime_error("the database changed under the benchmark");
    }
}

void Save(const Database* db) {
    Lines dbLines = kelvane::SerializeCards(db->karts);
    kelvane::AddCheckLines(dbLines);
    kelvane::WriteDatabase(db->savePath, BenchKeys(), dbLines);
    Lines().swap(dbLines);
}

void RunSave(benchmark::State& state, const Database* db, bool checkFirst) {
    const kelvane::FileIdentity known = kelvane::CurrentIdentity(db->path);
    for (auto _ : state) {
        const auto start = Clock::now();
        if (checkFirst)
            CheckUnchanged(db, known);
        Save(db);
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

void RunCheck(benchmark::State& state, const Database* db) {
    const kelvane::FileIdentity known = kelvane::CurrentIdentity(db->path);
    for (auto _ : state) {
        const auto start = Clock::now();
        CheckUnchanged(db, known);
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

void RunPlainWrite(benchmark::State& state, const Database* db) {
    for (auto _ : state) {
        const auto start = Clock::now();
        PlainWriteAndFlush(db->plainPath, db->fileBytes);
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

void RunBackup(benchmark::State& state, const Database* db) {
    for (auto _ : state) {
        const auto start = Clock::now();
        kelvane::MakeBackup(db->path, db->dir, db->name);
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

void RunArchive(benchmark::State& state, const Database* db) {
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto archive = kelvane::PreparedArchive::Make(db->path, db->dir, db->name);
        state.SetIterationTime(SecondsSince(start));
        benchmark::DoNotOptimize(archive.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

// The cards after one change: a name one letter longer, or one letter another of the same
// size.
Cards ChangedCards(const Cards& karts, bool sameSize) {
    Cards changed = karts;
    std::string& name = changed[0].name;
    if (sameSize)
        name.back() = static_cast<char>(name.back() ^ 1);
    else
        name += "x";
    return changed;
}

// A run as far as its exit: the file read at start (its identity and the digest of its card
// text) and the archive made in the background once the run changed. Set up untimed.
struct ReadRun {
    kelvane::FileIdentity identity;
    kelvane::TextDigest cardText;
    std::shared_ptr<kelvane::BackgroundArchive> archive;
};

ReadRun StartRun(const Database* db) {
    kb::WriteDatabaseFile(db->exitPath, BenchKeys(), db->karts);
    ReadRun run;
    run.identity = kelvane::CurrentIdentity(db->exitPath);
    run.cardText = kelvane::JoinedTextDigest(kelvane::SerializeCards(db->karts));
    run.archive = std::make_shared<kelvane::BackgroundArchive>(db->exitPath, db->exitDir, db->name,
                                                               run.identity);
    run.archive->Wait();
    return run;
}

// The save at exit of save_at_exit.cpp, step by step, over the database read at start.
void ExitAfterChange(const Database* db, const Cards& changed, ReadRun& run) {
    const kelvane::FileIdentity now = kelvane::CurrentIdentity(db->exitPath);
    if (kelvane::ChangeBetween(run.identity, now) != kelvane::FileChange::kNone)
        throw std::runtime_error("the database changed under the benchmark");
    Lines dbLines = kelvane::SerializeCards(changed);
    kelvane::AddCheckLines(dbLines);
    if (kelvane::JoinedTextIs(dbLines, 2, run.cardText))
        throw std::runtime_error("the change changed nothing");
    const kelvane::BackupReport report{
        [](const std::string& message) { throw std::runtime_error(message); }, {}};
    kelvane::DatabaseWriter(db->exitPath, db->exitDir, db->name, run.archive)
        .Write(BenchKeys(), dbLines, report, &now);
    Lines().swap(dbLines);
}

void RunExitPrepared(benchmark::State& state, const Database* db, bool sameSize) {
    const Cards changed = ChangedCards(db->karts, sameSize);
    for (auto _ : state) {
        ReadRun run = StartRun(db);
        const auto start = Clock::now();
        ExitAfterChange(db, changed, run);
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

void RunBackgroundStart(benchmark::State& state, const Database* db) {
    const kelvane::FileIdentity identity = kelvane::CurrentIdentity(db->path);
    for (auto _ : state) {
        const auto start = Clock::now();
        kelvane::BackgroundArchive archive(db->path, db->dir, db->name, identity);
        state.SetIterationTime(SecondsSince(start));
    }
}

// Raw Deflate at level 9 in memory, the result written to path and flushed, then Inflate of
// the result and SHA-256 of what comes out.
std::size_t Deflate9ReadBack(const std::string& bytes, const std::string& path) {
    std::vector<unsigned char> packed = Deflated9(bytes, 9);
    const std::size_t packedSize = packed.size();
    PlainWriteAndFlush(path, std::string(reinterpret_cast<const char*>(packed.data()), packedSize));

    z_stream back{};
    if (inflateInit2(&back, -15) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    std::vector<unsigned char> chunk(std::size_t{1} << 20);
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    EVP_DigestInit_ex(digest, EVP_sha256(), nullptr);
    back.next_in = packed.data();
    back.avail_in = static_cast<uInt>(packedSize);
    int inflated = Z_OK;
    while (inflated == Z_OK) {
        back.next_out = chunk.data();
        back.avail_out = static_cast<uInt>(chunk.size());
        inflated = inflate(&back, Z_NO_FLUSH);
        EVP_DigestUpdate(digest, chunk.data(), chunk.size() - back.avail_out);
    }
    unsigned char sha[32];
    unsigned int shaSize = 0;
    EVP_DigestFinal_ex(digest, sha, &shaSize);
    EVP_MD_CTX_free(digest);
    inflateEnd(&back);
    if (inflated != Z_STREAM_END)
        throw std::runtime_error("inflate failed");
    return packedSize + sha[0];
}

void RunZlibReadBack(benchmark::State& state, const Database* db) {
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(Deflate9ReadBack(db->fileBytes, db->dir + "floor.zip"));
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

void RunZlib(benchmark::State& state, const Database* db, int memLevel) {
    std::size_t compressed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        compressed = Deflated9(db->fileBytes, memLevel).size();
        state.SetIterationTime(SecondsSince(start));
    }
    state.counters["ratio"] =
        static_cast<double>(compressed) / static_cast<double>(db->fileBytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db->fileBytes.size()));
}

void Register(const Database& db) {
    const std::string n = std::to_string(db.count);
    const double minTime = db.count >= 100000 ? 2.0 : 0.5;
    auto add = [&](const std::string& what, auto function, auto... args) {
        kb::RegisterTimed(what + "/" + n, function, &db, args...)->MinTime(minTime);
    };
    add("floor", RunFloor, false, Caches::kWarm);
    add("floor_identity", RunFloor, true, Caches::kWarm);
    add("open", RunOpen, OpenSteps::kReadAndParse, Caches::kWarm);
    add("open_identity", RunOpen, OpenSteps::kWithIdentity, Caches::kWarm);
    add("open_digested", RunOpen, OpenSteps::kWithIdentityAndDigest, Caches::kWarm);
    add("floor_identity_cold", RunFloor, true, Caches::kCold);
    add("open_digested_cold", RunOpen, OpenSteps::kWithIdentityAndDigest, Caches::kCold);
    add("save", RunSave, false);
    add("check", RunCheck);
    add("save_checked", RunSave, true);
    add("write_fsync", RunPlainWrite);
    add("backup", RunBackup);
    add("archive", RunArchive);
    add("zlib9", RunZlib, 8);
    add("zlib9_memlevel9", RunZlib, 9);
    add("zlib9_read_back", RunZlibReadBack);
    add("background_start", RunBackgroundStart);
    // Each exit needs a fresh archive made untimed before it: a fixed number of them.
    const int exits = db.count >= 100000 ? 3 : db.count >= 10000 ? 10 : 30;
    for (const bool sameSize : {false, true}) {
        kb::RegisterTimed((sameSize ? "exit_prepared_same_size/" : "exit_prepared/") + n,
                          RunExitPrepared, &db, sameSize)
            ->Iterations(exits);
    }
}

// The peak of an open, measured in a fresh process so that no memory freed earlier in this
// one is reused: "<rss before> <peak> <rss after>" in KiB on stdout.
int MeasureOpenPeakChild(const char* path) {
    const bool reset = kb::ResetPeakRss();
    const long before = kb::StatusKib("VmRSS:");
    Cards karts;
    {
        Lines dbLines;
        kelvane::ReadDatabase(path, BenchKeys(), dbLines);
        benchmark::DoNotOptimize(kelvane::ParseCardsDigested(std::move(dbLines), karts));
    }
    const long peak = kb::StatusKib("VmHWM:");
    const long after = kb::StatusKib("VmRSS:");
    std::printf("%ld %ld %ld %d\n", before, peak, after, reset ? 1 : 0);
    return 0;
}

// The peak of the background archive of the file at path, in a fresh process as above.
int MeasureArchivePeakChild(const char* path, const char* dir, const char* name) {
    const bool reset = kb::ResetPeakRss();
    const long before = kb::StatusKib("VmRSS:");
    { const auto archive = kelvane::PreparedArchive::Make(path, dir, name); }
    const long peak = kb::StatusKib("VmHWM:");
    const long after = kb::StatusKib("VmRSS:");
    std::printf("%ld %ld %ld %d\n", before, peak, after, reset ? 1 : 0);
    return 0;
}

struct OpenPeak {
    long beforeKib = 0;
    long peakKib = 0;
    long afterKib = 0;
    bool resetWorked = false;
};

OpenPeak MeasurePeak(const std::vector<std::string>& childArgs) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv = {const_cast<char*>("store_bench")};
        for (const std::string& arg : childArgs)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    OpenPeak peak;
    int reset = 0;
    if (std::sscanf(output.c_str(), "%ld %ld %ld %d", &peak.beforeKib, &peak.peakKib,
                    &peak.afterKib, &reset) != 4) {
        throw std::runtime_error("the peak-memory child gave no figures");
    }
    peak.resetWorked = reset != 0;
    return peak;
}

const char* Verdict(double ratio, double target) {
    if (ratio < 0)
        return "";
    return ratio <= target ? "met" : "MISSED";
}

void PrintRatio(const char* what, double value, double floor, double target) {
    const double ratio = value >= 0 && floor > 0 ? value / floor : -1;
    std::printf("  %-34s %12s   floor %12s   ratio %5.2f  (target <= %.2f) %s\n", what,
                kb::FormatTime(value).c_str(), kb::FormatTime(floor).c_str(), ratio, target,
                Verdict(ratio, target));
}

// A ratio that has no target (at this size).
void PrintInformation(const char* what, double value, double floor) {
    const double ratio = value >= 0 && floor > 0 ? value / floor : -1;
    std::printf("  %-34s %12s   floor %12s   ratio %5.2f\n", what, kb::FormatTime(value).c_str(),
                kb::FormatTime(floor).c_str(), ratio);
}

void PrintSummary(const kb::RecordingReporter& reporter) {
    std::printf("\n==== Card store: figures and ratios to their floors ====\n");
    for (const Database& db : Databases()) {
        const std::string n = std::to_string(db.count);
        auto t = [&](const char* what) { return reporter.Seconds(std::string(what) + "/" + n); };
        std::printf("%d cards: plaintext %.2f MB, file %.2f MB, %zu lines\n", db.count,
                    static_cast<double>(db.plaintextSize) / 1e6,
                    static_cast<double>(db.fileBytes.size()) / 1e6, db.lineCount);
        const double floor = t("floor");
        const double plain = t("write_fsync");
        const double saveFloor = floor >= 0 && plain >= 0 ? floor + plain : -1;
        PrintRatio("open (Read+Parse)", t("open"), floor, 3.0);
        PrintRatio("open, identity remembered", t("open_identity"), t("floor_identity"), 3.0);
        const double digestedTarget = db.count >= 100000 ? 1.5 : 3.0;
        PrintRatio("the same, card text digested", t("open_digested"), t("floor_identity"),
                   digestedTarget);
        PrintRatio("  the same, caches cold", t("open_digested_cold"), t("floor_identity_cold"),
                   digestedTarget);
        PrintRatio("save (Serialize+Check+Write)", t("save"), saveFloor, 3.0);
        PrintRatio("save with the file checked first", t("save_checked"), saveFloor, 3.0);
        std::printf("  %-34s %12s\n", "  the check alone (read+SHA-256)",
                    kb::FormatTime(t("check")).c_str());
        std::printf("  %-34s %12s\n", "  floor: read+xor+count", kb::FormatTime(floor).c_str());
        std::printf("  %-34s %12s\n", "  floor: the same, digested",
                    kb::FormatTime(t("floor_identity")).c_str());
        std::printf("  %-34s %12s\n", "  floor: plain write+fsync", kb::FormatTime(plain).c_str());
        // The backup reads its archive back: its floor does as well.
        PrintRatio("MakeBackup vs zlib-9 + read back", t("backup"), t("zlib9_read_back"), 1.15);
        PrintRatio("the archive alone vs the same", t("archive"), t("zlib9_read_back"), 1.15);
        PrintInformation("MakeBackup vs zlib-9 (memLevel 8)", t("backup"), t("zlib9"));
        PrintInformation("MakeBackup vs zlib-9 (memLevel 9)", t("backup"), t("zlib9_memlevel9"));
        // The exit's target is set where the archive is what costs: at 100 000 cards.
        if (db.count >= 100000) {
            PrintRatio("exit after a change vs the save", t("exit_prepared"), t("save_checked"),
                       1.3);
            PrintRatio("  the same, text of the same size", t("exit_prepared_same_size"),
                       t("save_checked"), 1.3);
        } else {
            PrintInformation("exit after a change vs the save", t("exit_prepared"),
                             t("save_checked"));
            PrintInformation("  the same, text of the same size", t("exit_prepared_same_size"),
                             t("save_checked"));
        }
        std::printf("  %-34s %12s\n", "  starting the background archive",
                    kb::FormatTime(t("background_start")).c_str());
    }
    std::printf("\n==== Peak memory of an open (fresh process, above its baseline) ====\n");
    for (const Database& db : Databases()) {
        const OpenPeak peak = MeasurePeak({"--open-peak", db.path});
        const double aboveMb = static_cast<double>(peak.peakKib - peak.beforeKib) * 1024 / 1e6;
        const double keptMb = static_cast<double>(peak.afterKib - peak.beforeKib) * 1024 / 1e6;
        const double plainMb = static_cast<double>(db.plaintextSize) / 1e6;
        const double ratio = aboveMb / plainMb;
        std::printf(
            "%d cards: peak %.1f MB above baseline, %.1f MB kept by the cards, plaintext "
            "%.2f MB, ratio %.2f (target <= 4.00) %s%s\n",
            db.count, aboveMb, keptMb, plainMb, ratio, Verdict(ratio, 4.0),
            peak.resetWorked ? "" : " [peak not reset: includes start-up]");
    }
    std::printf("\n==== Peak memory of the background archive (fresh process) ====\n");
    for (const Database& db : Databases()) {
        const OpenPeak peak = MeasurePeak({"--archive-peak", db.path, db.dir, db.name});
        const std::string slot = kelvane::MakeBackup(db.path, db.dir, db.name);
        std::printf(
            "%d cards: peak %.1f MB above baseline for a file of %.2f MB, archive %.2f MB%s\n",
            db.count, static_cast<double>(peak.peakKib - peak.beforeKib) * 1024 / 1e6,
            static_cast<double>(db.fileBytes.size()) / 1e6,
            static_cast<double>(std::filesystem::file_size(slot)) / 1e6,
            peak.resetWorked ? "" : " [peak not reset: includes start-up]");
    }
    std::printf("machine: %ld cores online\n", ::sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open-peak") == 0) {
        return MeasureOpenPeakChild(argv[2]);
    }
    if (argc == 5 && std::strcmp(argv[1], "--archive-peak") == 0) {
        return MeasureArchivePeakChild(argv[2], argv[3], argv[4]);
    }
    if (!kb::InitializeBenchmarks(argc, argv))
        return 1;

    kb::TempDir temp;
    for (int count : {1000, 10000, 100000})
        Prepare(temp.Path(), count);
    for (const Database& db : Databases())
        Register(db);

    kb::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
