// Saves the kill versions over the database given as the first argument, in turn, until it is
// killed; with "--backups" as the second argument each save archives the file it replaces
// into the backup ring first, as the save at exit does. Writes one line to standard output
// when it starts saving. The kill test stops it at random moments.
#include <cstring>
#include <iostream>
#include <string>

#include "store/database_file.h"
#include "store/database_save.h"
#include "store/errors.h"
#include "store/paths.h"
#include "tests/robustness/kill_versions.h"
#include "tests/robustness/known_databases.h"

int main(int argc, char** argv) {
    const bool backups = argc == 3 && std::strcmp(argv[2], "--backups") == 0;
    if (argc != 2 && !backups) {
        std::cerr << "usage: database_rewriter <database path> [--backups]\n";
        return 2;
    }
    const kelvane::PathParts parts = kelvane::SplitPath(argv[1]);
    const kelvane::BackupReport report{
        [](const std::string& message) { std::cerr << message << '\n'; },
        [](const std::string& note) { std::cerr << note << '\n'; }};
    Lines versions[kKillVersionCount];
    for (int v = 0; v < kKillVersionCount; ++v) {
        versions[v] = KillVersionLines(v);
    }
    const Keys keys = TestKeys();
    std::cout << "saving" << std::endl;
    try {
        for (unsigned long save = 0;; ++save) {
            const Lines& lines = versions[save % kKillVersionCount];
            if (backups) {
                kelvane::DatabaseWriter(argv[1], parts.dir, parts.name).Write(keys, lines, report);
            } else {
                kelvane::WriteDatabase(argv[1], keys, lines);
            }
        }
    } catch (const kelvane::StoreError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
