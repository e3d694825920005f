#!/usr/bin/env bash
# Builds the program and installs it for the current user (default prefix ~/.local):
# the executable in ~/.local/lib/kelvane/, a menu entry and its icons.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="${1:-$HOME/.local}"
scripts/setup.sh
cmake -S . -B build-install -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF
cmake --build build-install --target kelvane
cmake --install build-install
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
echo "Installed: $prefix/lib/kelvane/kelvane"
