#!/usr/bin/env bash
# Times a whole start and exit of the program with a generated database (100 000 cards
# unless CARDS says otherwise):
#   real program  build/app/kelvane, copied with a settings file into a scratch directory and
#                 driven under Xvfb + openbox with xdotool: the password typed, Enter pressed
#                 and the main window's first picture awaited by bench/first_paint (its pixels
#                 read every millisecond until they are drawn), the tree shown,
#                 one change (a section's caption edited: click, F2, a letter, Enter), then
#                 SIGTERM, which closes the main window the normal way (settings, backup,
#                 save): once ARCHIVE_WAIT seconds after the change (3 unless set: the archive
#                 of the file, begun at the change, is ready by then) and once at once.
#                 Then runs that change nothing, closed by Alt+F4: with and without a value
#                 copied, with and without a clipboard manager (bench/clipboard_manager).
#   driver        bench/start_exit_driver: the same main-window code in one offscreen process,
#                 password answered programmatically, each step timed from inside; once with
#                 the exit after the archive is ready and once at once.
#   peer          keepassxc-cli, where installed, opening and listing the same cards written
#                 as KeePass 2 XML and imported into a KeePassXC database (untimed), beside the
#                 program's own start in the same run. PEER=0 leaves it out.
# Usage: bench/end_to_end.sh [build dir]   (default build-bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
cards=${CARDS:-100000}
archive_wait=${ARCHIVE_WAIT:-3}

# shellcheck source=bench/virtual_screen.sh
. "$root/bench/virtual_screen.sh"
start_scratch kelvane-e2e

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

make_db="$build/bench/make_bench_database"
[ -x "$make_db" ] || { echo "build $make_db first" >&2; exit 1; }

# What the exit wrote: the previous file archived into slot 1, the database rewritten, and
# no temporary file left.
check_saved() {
    local dir=$1
    if [ -f "$dir/db/wceb1.zip" ] && ! cmp -s "$work/original.kvd" "$dir/db/bench.kvd"; then
        echo "saved: backup wceb1.zip written, database rewritten"
    else
        echo "NOT SAVED: no backup or the database is unchanged"
        return 1
    fi
    if [ -n "$(find "$dir/db" -name '.*.tmp')" ]; then
        echo "A TEMPORARY FILE WAS LEFT: $(ls -a "$dir/db")"
        return 1
    fi
}

password=$("$make_db" "$work/original.kvd" "$cards" "$work/peer.xml")
size=$(stat -c %s "$work/original.kvd")
echo "database: $cards cards, $size bytes; $(nproc) cores"

run_real_program() {
    local app="$build/app/kelvane"
    for tool in Xvfb openbox xdotool; do
        command -v "$tool" >/dev/null || { echo "real program: skipped, $tool missing"; return 0; }
    done
    [ -x "$app" ] || { echo "real program: skipped, $app not built"; return 0; }

    start_virtual_screen || { echo "real program: Xvfb did not start"; return 1; }

    echo "real program (Xvfb + openbox + xdotool):"
    change_and_exit "$archive_wait" "exit $archive_wait s after the change"
    change_and_exit 0.3 "exit at once after the change"
    run_exit_figures
}

# One run of the real program: start, one change, the exit wait seconds after it.
change_and_exit() {
    local wait=$1 what=$2
    local dir="$work/real-$wait"
    prepare "$dir"
    cp "$build/app/kelvane" "$dir/kelvane"
    local t0 t1 t2 t3 t4 t5 pid dialog main
    t0=$(now)
    QT_QPA_PLATFORM=xcb "$dir/kelvane" >"$work/real.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    dialog=$(wait_window 'Введите пароль' 30) || { echo "real program: no password dialog"; return 1; }
    t1=$(now)
    xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
    xdotool type --delay 0 "$password"
    local drawn=""
    if [ -x "$build/bench/first_paint" ]; then
        drawn=$("$build/bench/first_paint" Kelvane 60 Return) ||
            { echo "real program: the main window was not drawn"; return 1; }
        main=$(wait_window '^Kelvane$' 5) || { echo "real program: no main window"; return 1; }
    else
        xdotool key Return
        t2=$(now)
        main=$(wait_window '^Kelvane$' 60) || { echo "real program: no main window"; return 1; }
        t3=$(now)
    fi
    sleep 0.5
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    xdotool mousemove --window "$main" 120 90 click 1  # a row of the tree
    sleep 0.3
    xdotool key F2
    sleep 0.3
    xdotool type --delay 0 x
    xdotool key Return
    sleep "$wait"
    t4=$(now)
    kill -TERM "$pid"
    wait "$pid" || true
    t5=$(now)

    echo "  $what:"
    echo "    launch to password dialog shown      $(elapsed "$t0" "$t1") s"
    if [ -n "$drawn" ]; then
        echo "    Enter to main window drawn           $(awk '$1 == "painted" { print $2 }' <<<"$drawn") s  (read, parse, tree, first picture; mapped at $(awk '$1 == "mapped" { print $2 }' <<<"$drawn") s)"
        real_drawn+=("$(awk '$1 == "painted" { print $2 }' <<<"$drawn")")
    else
        echo "    password entered to main window up   $(elapsed "$t2" "$t3") s  (read, parse, tree; polled)"
    fi
    echo "    exit request to process end          $(elapsed "$t4" "$t5") s  (settings, backup, save)"
    check_saved "$dir" || cat "$work/real.log"
}

# The end of a run with nothing to save, the window closed as a user closes it (Alt+F4,
# through the window manager): from the close to the window gone, and from the window gone
# to the process ended. Without a copy; after a value was copied (Down selects a section,
# Tab Tab reach the grid, Enter copies its first value); and after a copy with a clipboard
# manager running (bench/clipboard_manager) that takes the clipboard over, or that never
# answers.
run_exit_figures() {
    echo "exit with nothing to save (close to window gone / window gone to process end):"
    local scenario
    for scenario in plain copy copy:answering copy:silent; do
        if [[ $scenario == *:* ]] && [ ! -x "$build/bench/clipboard_manager" ]; then
            echo "  $scenario: skipped, $build/bench/clipboard_manager not built"
            continue
        fi
        exit_once "${scenario%%:*}" "$([[ $scenario == *:* ]] && echo "${scenario#*:}")"
    done
}

exit_once() {
    local copy=$1 manager=$2
    local dir="$work/exit-$copy-${manager:-alone}" manager_pid="" pid dialog main t0 t1 t2
    prepare "$dir"
    cp "$build/app/kelvane" "$dir/kelvane"
    if [ -n "$manager" ]; then
        "$build/bench/clipboard_manager" "$manager" >"$dir/manager.log" 2>&1 &
        manager_pid=$!
        pids+=("$manager_pid")
        local tries=0
        until grep -q ready "$dir/manager.log" || [ $tries -ge 100 ]; do
            sleep 0.05
            tries=$((tries + 1))
        done
    fi
    QT_QPA_PLATFORM=xcb "$dir/kelvane" >"$dir/kelvane.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    dialog=$(wait_window 'Введите пароль' 30) || { echo "  no password dialog"; return 1; }
    xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
    xdotool type --delay 0 "$password"
    xdotool key Return
    main=$(wait_window '^Kelvane$' 60) || { echo "  no main window"; return 1; }
    sleep 0.5
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    xdotool key Down
    sleep 0.3
    local owner=""
    if [ "$copy" = copy ]; then
        xdotool key Tab Tab Return
        sleep 0.3
        [ -x "$build/bench/clipboard_manager" ] &&
            owner=", clipboard $("$build/bench/clipboard_manager" owner) before the close"
    fi
    t0=$(now)
    xdotool key alt+F4
    while xdotool search --onlyvisible --name '^Kelvane$' >/dev/null 2>&1; do sleep 0.005; done
    t1=$(now)
    wait "$pid" || true
    t2=$(now)
    [ -n "$manager_pid" ] && kill "$manager_pid" 2>/dev/null
    local what="nothing copied"
    [ "$copy" = copy ] && what="a value copied"
    [ -n "$manager" ] && what="$what, clipboard manager $manager"
    printf '  %-50s %s s / %s s%s\n' "$what" "$(elapsed "$t0" "$t1")" "$(elapsed "$t1" "$t2")" \
        "$owner"
    [ -n "$manager" ] && [ -s "$dir/manager.log" ] && sed -n '2,$s/^/    manager: /p' "$dir/manager.log"
    if [ -f "$dir/db/wceb1.zip" ] || ! cmp -s "$work/original.kvd" "$dir/db/bench.kvd"; then
        echo "    NOT AS EXPECTED: the database was written"
    fi
}

run_driver() {
    local driver="$build/bench/start_exit_driver"
    [ -x "$driver" ] || { echo "driver: skipped, $driver not built"; return 0; }
    echo "driver (offscreen, one process):"
    driver_once "" "exit once the archive begun at the change is ready"
    driver_once --exit-at-once "exit at once after the change"
}

driver_once() {
    local flag=$1 what=$2
    local dir="$work/driver${flag}"
    prepare "$dir"
    local t0 t1 out
    t0=$(now)
    out=$(QT_QPA_PLATFORM=offscreen "$build/bench/start_exit_driver" "$dir/" $flag)
    t1=$(now)
    echo "  $what:"
    awk '{
        if ($1 == "application") printf "    application object                   %.3f s\n", $2
        if ($1 == "create") printf "    window created (password typed, read, parse, tree)  %.3f s\n", $2
        if ($1 == "show") printf "    first showing with its paint         %.3f s\n", $2
        if ($1 == "change") printf "    one change (a section added)         %.3f s\n", $2
        if ($1 == "archive") printf "    waited for the archive               %.3f s\n", $2
        if ($1 == "exit") printf "    exit (settings, backup, save)        %.3f s\n", $2
    }' <<<"$out"
    echo "    whole process                        $(elapsed "$t0" "$t1") s"
    check_saved "$dir"
}

# The same cards in KeePassXC: imported untimed, then opened and listed as the peer's command
# line does it, and set beside the program's own start.
run_peer() {
    if [ "${PEER:-1}" = 0 ] || ! command -v keepassxc-cli >/dev/null; then
        echo "peer: skipped (keepassxc-cli not installed, or PEER=0)"
        return 0
    fi
    printf '%s\n%s\n' "$password" "$password" |
        keepassxc-cli import -q -p "$work/peer.xml" "$work/peer.kdbx" >/dev/null 2>&1 ||
        { echo "peer: the import into KeePassXC failed"; return 0; }
    rm -f "$work/peer.xml"
    local t0 t1 listed
    t0=$(now)
    listed=$(printf '%s\n' "$password" | keepassxc-cli ls -R -f -q "$work/peer.kdbx" | wc -l)
    t1=$(now)
    local peer ours
    peer=$(elapsed "$t0" "$t1")
    echo "peer (keepassxc-cli ls -R -f, the same cards imported into KeePassXC):"
    echo "  open and list                          $peer s  ($listed lines)"
    if [ ${#real_drawn[@]} -gt 0 ]; then
        ours=$(printf '%s\n' "${real_drawn[@]}" | sort -n | tail -1)
        echo "  this program's slowest Enter to tree above: $ours s, $(awk -v p="$peer" -v o="$ours" 'BEGIN { printf "%.0f", p / o }') times faster"
    fi
}

real_drawn=()
run_real_program
run_driver
run_peer
