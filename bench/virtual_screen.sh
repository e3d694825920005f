# Sourced by the scripts that drive the real program on a virtual screen. They call
# start_scratch first: `work` is then their scratch folder (holding original.kvd) and `pids`
# what the exit trap kills.

now() { date +%s.%N; }

# The scratch folder, named after $1, and the exit trap that kills what was started and
# removes the folder.
start_scratch() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
    pids=()
    trap end_scratch EXIT
}

end_scratch() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}

# Xvfb and openbox started, DISPLAY exported; false when Xvfb does not come up.
start_virtual_screen() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    pids+=($!)
    local display="" tries=0
    while [ -z "$display" ] && [ $tries -lt 100 ]; do
        sleep 0.1
        display=$(head -1 "$work/display")
        tries=$((tries + 1))
    done
    [ -n "$display" ] || return 1
    export DISPLAY=":$display"
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
}

# The first visible window whose title matches, polled every 20 ms: `xdotool search --sync`
# looks only twice a second, which would round every step up to the next half second.
wait_window() {
    local name=$1 limit=$2 id="" start
    start=$(now)
    while [ -z "$id" ]; do
        id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && break
        awk -v a="$start" -v b="$(now)" -v l="$limit" 'BEGIN { exit !(b - a > l) }' && return 1
        sleep 0.02
    done
    echo "$id"
}

# A scratch executable directory with its settings file and its own copy of the database.
prepare() {
    local dir=$1
    mkdir -p "$dir/db"
    cp "$work/original.kvd" "$dir/db/bench.kvd"
    printf '%s\r\n240\r\n400\r\n160\r\n79\r\n79\r\n' "$dir/db/bench.kvd" >"$dir/nastr.kvs"
}
