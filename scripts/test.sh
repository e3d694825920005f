#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite headless; then the
# same suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, and each
# fuzz target for a bounded time. Any failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_WERROR=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" | tee build-test/ctest.log

scripts/sanitize.sh
scripts/fuzz.sh

# The suite's count once more at the very end, where a reader of the log looks first.
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' build-test/ctest.log)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
# ctest counts a skipped test as not failed; it is told apart (listed under "did not run").
skipped=$(awk '/^The following tests did not run:/ { listed = 1; next }
               listed && /^[[:space:]]*$/ { listed = 0 }
               listed && /\((Skipped|Disabled)\)$/ { n++ }
               END { print n + 0 }' build-test/ctest.log)
echo "tests: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
