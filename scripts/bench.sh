#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all: the card store, the main window and a
# whole start and exit of the program. Figures and ratios are printed at the end of each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF \
    -DKELVANE_BUILD_BENCH=ON
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" \
    --target store_bench import_bench recovery_bench format_bench window_bench find_bench lock_bench start_exit_driver make_bench_database kelvane
echo "== card store =="
"$build/bench/store_bench" "$@"
echo "== import =="
"$build/bench/import_bench" "$@"
echo "== recovery file =="
"$build/bench/recovery_bench" "$@"
echo "== database formats =="
"$build/bench/format_bench" "$@"
echo "== main window =="
QT_QPA_PLATFORM=offscreen "$build/bench/window_bench" "$@"
echo "== find in the main window =="
QT_QPA_PLATFORM=offscreen "$build/bench/find_bench" "$@"
echo "== lock and unlock of the main window =="
QT_QPA_PLATFORM=offscreen "$build/bench/lock_bench" "$@"
echo "== start and exit of the program =="
bench/end_to_end.sh "$build"
