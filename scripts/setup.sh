#!/usr/bin/env bash
# Installs what building, testing and looking at the program need, on Debian.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-translations-l10n libzip-dev libssl-dev zlib1g-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-dev
    fonts-dejavu-core xvfb xauth openbox imagemagick xdotool
)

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
