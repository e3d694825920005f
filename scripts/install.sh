#!/usr/bin/env bash
# Builds the program and installs it for the current user (default prefix ~/.local):
# the executable in <prefix>/lib/kelvane/, a menu entry and its icons. The list of installed
# files is kept beside the executable, so scripts/uninstall.sh works without this build.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="${1:-$HOME/.local}"
scripts/setup.sh run
cmake -S . -B build-install -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF
cmake --build build-install --target kelvane
cmake --install build-install
cp build-install/install_manifest.txt "$prefix/lib/kelvane/installed-files.txt"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
echo "Installed: $prefix/lib/kelvane/kelvane"
