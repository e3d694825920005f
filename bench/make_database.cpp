// Writes a generated database file for the end-to-end measurement:
//   make_bench_database <path> <card count> [<KeePass XML path>]
// enciphered with the benchmarks' password (printed on stdout); with a third path, the same
// cards also as KeePass 2 XML, as "Экспорт…" writes them, for timing another keeper's open.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/generate.h"
#include "bench/support.h"
#include "mainwindow/interchange/interchange_files.h"
#include "store/cipher.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <path> <card count> [<KeePass XML path>]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    if (count < 0) {
        std::fprintf(stderr, "the card count must not be negative\n");
        return 2;
    }
    try {
        const Cards karts = kelvane::bench::GenerateCards(count);
        kelvane::bench::WriteDatabaseFile(
            argv[1], kelvane::DeriveKeys(kelvane::bench::kBenchPassword), karts);
        if (argc == 4) {
            kelvane::bench::WriteFileBytes(
                argv[3], kelvane::ExportBytes(karts, kelvane::ExportFormat::kKeePassXml, "bench"));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%s\n", kelvane::bench::kBenchPassword);
    return 0;
}
