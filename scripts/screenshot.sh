#!/usr/bin/env bash
# Remakes the README's screenshots: builds the program, gives it a made-up database in a
# temporary directory, starts it on a virtual screen under a window manager, types the
# password, opens a section and saves a picture of the window, then switches the card to edit
# mode (the pencil) and saves a second picture beside the first, named ...-edit.png.
#   scripts/screenshot.sh [output.png]      (default docs/screenshot.png, docs/screenshot-edit.png)
# QT_SCALE_FACTOR=2 scripts/screenshot.sh /tmp/2x.png   shows the window at double size.
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs on the virtual screen, started again by xvfb-run below.
shoot() {
    openbox >/dev/null 2>&1 &
    local wm=$!
    sleep 1
    "$work/kelvane" >"$work/kelvane.log" 2>&1 &
    local app=$!

    local dialog
    dialog="$(xdotool search --sync --onlyvisible --name 'Введите пароль' | head -n 1)"
    xdotool windowactivate --sync "$dialog"
    xdotool type --delay 20 "$password"
    xdotool key Return

    local main
    main="$(xdotool search --sync --onlyvisible --name '^Kelvane$' | head -n 1)"
    xdotool windowactivate --sync "$main"
    sleep 0.5
    # The tree has the focus: the first Down selects "Почта", the next its first subsection.
    xdotool key Down Down
    sleep 0.5
    import -frame -window "$main" "$out"

    # A click on the pencil, the second button beside the grid; the mouse then moves away so
    # that no tool tip covers the picture.
    xdotool mousemove --window "$main" 15 277 click 1
    xdotool mousemove --window "$main" 200 120
    sleep 0.8
    import -frame -window "$main" "$out_edit"

    xdotool key alt+F4 || true
    for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill "$app" 2>/dev/null || true
    kill "$wm" 2>/dev/null || true
}
if [ "${1:-}" = "--on-screen" ]; then
    shoot
    exit 0
fi

root="$PWD"
out="${1:-docs/screenshot.png}"
case "$out" in /*) ;; *) out="$root/$out" ;; esac
out_edit="${out%.png}-edit.png"
password="demo-password"

scripts/setup.sh test
cmake -S . -B build-screenshot -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-screenshot --target kelvane make_demo_database

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp build-screenshot/app/kelvane "$work/"
build-screenshot/tests/mainwindow/make_demo_database "$work" "$password"
mkdir -p "$(dirname "$out")"

export work password out out_edit

screen="1024x768x24"
[ -n "${QT_SCALE_FACTOR:-}" ] && screen="1600x1200x24"
xvfb-run -a -s "-screen 0 $screen" "$root/scripts/screenshot.sh" --on-screen
echo "Saved $out and $out_edit"
