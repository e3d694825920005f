#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_WERROR=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

# The whole suite again under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer,
# then each fuzz target for a bounded time.
scripts/sanitize.sh
scripts/fuzz.sh
