#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer and runs the whole test suite headless; any report fails the run.
#   KELVANE_SANITIZE_BUILD  build directory (default build-sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

build=${KELVANE_SANITIZE_BUILD:-build-sanitize}
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON \
    -DKELVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# Suppressions name only libraries the program uses, never its own code.
supp="$PWD/tests"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp
ctest --test-dir "$build" --output-on-failure -j "$jobs"
