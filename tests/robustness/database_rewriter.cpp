// Saves the kill versions over the database given as the only argument, in turn, until it is
// killed. Writes one line to standard output when it starts saving. The kill test stops it at
// random moments.
#include <iostream>

#include "store/cipher.h"
#include "store/errors.h"
#include "tests/robustness/kill_versions.h"
#include "tests/robustness/known_databases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: database_rewriter <database path>\n";
        return 2;
    }
    Lines versions[kKillVersionCount];
    for (int v = 0; v < kKillVersionCount; ++v) {
        versions[v] = KillVersionLines(v);
    }
    const Keys keys = TestKeys();
    std::cout << "saving" << std::endl;
    try {
        for (unsigned long save = 0;; ++save) {
            kelvane::WriteDatabase(argv[1], keys, versions[save % kKillVersionCount]);
        }
    } catch (const kelvane::StoreError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
