#!/usr/bin/env bash
# Installs on Debian, with apt-get (through sudo when not root), what is missing of:
#   scripts/setup.sh run    building and running the program, and unzip for restoring a backup
#   scripts/setup.sh test   that, and what the tests, sanitizers, fuzzers, benchmarks and
#                           screenshots need (also without an argument)
set -euo pipefail

run_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-translations-l10n libzip-dev libssl-dev libsodium-dev
    fonts-dejavu-core unzip
)
test_packages=(
    git zlib1g-dev libxcb1-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-dev
    xvfb xauth openbox imagemagick xdotool
    dbus-daemon keepassxc
)

case "${1:-test}" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: $0 [run|test]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
