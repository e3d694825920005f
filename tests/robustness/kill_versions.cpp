/*
 * Chooses the cards by version, anything but 0 being large, and salts each version differently.
 */
#include "tests/robustness/kill_versions.h"

#include <string>

#include "tests/robustness/known_databases.h"

Lines KillVersionLines(int version) {
    const std::string seed = "kill-" + std::to_string(version);
    return version == 0 ? DatabaseLines(SampleCards(), seed) : DatabaseLines(ManyCards(4000), seed);
}
