#!/bin/sh
# Runs a test program on a virtual X screen under openbox, once openbox has taken the screen
# over, and without a session bus (neither the desktop's nor one started for the virtual
# screen). Exits 77 (the test counts as skipped) when Xvfb, xvfb-run or openbox is missing.
for tool in xvfb-run Xvfb openbox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    ready=$1
    shift
    openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
    waited=0
    while [ ! -e "$ready" ]; do
        waited=$((waited + 1))
        if [ "$waited" -gt 200 ]; then
            echo "openbox did not start"
            exit 1
        fi
        sleep 0.05
    done
    QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: "$@"' sh "$scratch/ready" "$@"
