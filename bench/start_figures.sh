#!/usr/bin/env bash
# The start of the real program at several sizes, warm and cold, as a table:
#   bench/start_figures.sh [build dir] [other build dir]
# For each size (SIZES, "1000 10000 100000" unless set) a generated database; then RUNS starts
# (5 unless set) of each program, taken in turn so that both see the same machine: the
# password typed, Enter pressed and the main window's first picture awaited by
# bench/first_paint (from the first build dir). Warm: the database file in the page cache, as
# at a second start. Cold: the file dropped from the page cache first (dd iflag=nocache), as
# at a start after other work. Beside each row the floor of the store benchmark at that size
# (the file's status taken and its bytes read, digested, XORed and their lines counted; cold
# with the processor's caches flushed).
# Prints the median and the fastest start of each program. Needs Xvfb, openbox and xdotool.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
other=""
[ -n "${2:-}" ] && other=$(cd "$2" && pwd)
sizes=${SIZES:-"1000 10000 100000"}
runs=${RUNS:-5}

# shellcheck source=bench/virtual_screen.sh
. "$root/bench/virtual_screen.sh"
start_scratch kelvane-start

for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
for program in "$build/bench/make_bench_database" "$build/bench/first_paint" \
    "$build/bench/store_bench" "$build/app/kelvane"; do
    [ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
done

start_virtual_screen || { echo "Xvfb did not start" >&2; exit 1; }

# One start: the figure in milliseconds, Enter to the main window drawn.
start_once() {
    local app=$1 mode=$2 dir="$work/run"
    rm -rf "$dir"
    prepare "$dir"
    cp "$app" "$dir/kelvane"
    if [ "$mode" = cold ]; then
        sync "$dir/db/bench.kvd"
        dd if="$dir/db/bench.kvd" iflag=nocache count=0 status=none
    fi
    QT_QPA_PLATFORM=xcb "$dir/kelvane" >/dev/null 2>&1 &
    local pid=$! id
    id=$(wait_window 'Введите пароль' 30) || { kill "$pid"; echo "no password dialog" >&2; return 1; }
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    xdotool type --delay 0 "$password"
    local drawn
    drawn=$("$build/bench/first_paint" Kelvane 60 Return | awk '$1 == "painted" { print $2 * 1000 }')
    sleep 0.2
    kill -TERM "$pid"
    wait "$pid" || true
    echo "$drawn"
}

# Median and fastest of the figures given, in milliseconds.
summary() {
    sort -n | awk '{ v[NR] = $1 } END { printf "%6.1f %6.1f", v[int((NR + 1) / 2)], v[1] }'
}

floor_of() {
    local name=$1 count=$2
    "$build/bench/store_bench" --benchmark_filter="^$name/$count/" --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' |
        awk -v n="$name/$count/" 'index($1, n) == 1 && $1 ~ /_min$/ {
            printf "%.2f", $3 == "us" ? $2 / 1000 : $2 }'
}

header="cards   start   this build (median / fastest)"
[ -n "$other" ] && header="$header   other build (median / fastest)"
echo "$header   floor (ms)"
for count in $sizes; do
    password=$("$build/bench/make_bench_database" "$work/original.kvd" "$count")
    for mode in warm cold; do
        : >"$work/this"
        : >"$work/other"
        for _ in $(seq "$runs"); do
            start_once "$build/app/kelvane" "$mode" >>"$work/this"
            [ -n "$other" ] && start_once "$other/app/kelvane" "$mode" >>"$work/other"
        done
        line=$(printf '%-7s %-7s %s' "$count" "$mode" "$(summary <"$work/this")")
        [ -n "$other" ] && line="$line            $(summary <"$work/other")"
        floor=$(floor_of "$([ "$mode" = cold ] && echo floor_identity_cold || echo floor_identity)" "$count")
        echo "$line            ${floor:--}"
    done
done
