#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer and
# runs each for a bounded time. Fails on any crash, leak, hang, memory blow-up or sanitizer
# report; the input that caused it is kept in <build>/fuzz-artifacts.
#   KELVANE_FUZZ_SECONDS  run time per target (default 60; half of it for the import readers)
#   KELVANE_FUZZ_BUILD    build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

seconds=${KELVANE_FUZZ_SECONDS:-60}
build=${KELVANE_FUZZ_BUILD:-build-fuzz}
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
targets=(database_reader card_lines settings_reader csv_import keepass_xml)
# The import readers get half the time each, so that the two of them cost one target's.
declare -A share=([csv_import]=2 [keepass_xml]=2)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVANE_BUILD_FUZZ=ON -DKELVANE_SANITIZE=ON -DKELVANE_BUILD_TESTS=OFF \
    -DKELVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build/fuzz-artifacts"
failed=0
for target in "${targets[@]}"; do
    # New inputs go to a scratch corpus in the build directory; the seeds stay as committed.
    work="$build/fuzz-corpus/$target"
    mkdir -p "$work"
    log="$build/fuzz-$target.log"
    target_seconds=$((seconds / ${share[$target]:-1}))
    echo "fuzzing $target for ${target_seconds}s"
    if "$build/fuzz/${target}_fuzzer" -max_total_time="$target_seconds" -timeout=10 \
        -rss_limit_mb=2048 -malloc_limit_mb=256 -detect_leaks=1 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$target-" \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        echo "  $target: ${runs:-?} executions, no finding"
    else
        failed=1
        echo "  $target: FINDING (log $log)"
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -n 20 || true
    fi
done
exit "$failed"
