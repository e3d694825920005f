#!/usr/bin/env bash
# Removes what scripts/install.sh installed. The settings file, databases and backups that the
# program wrote beside itself are left where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
manifest=build-install/install_manifest.txt
if [ ! -f "$manifest" ]; then
    echo "Nothing to uninstall: $manifest not found." >&2
    exit 1
fi
while IFS= read -r file; do
    rm -f -- "$file"
done < "$manifest"
echo "Uninstalled. Your data beside the executable was kept:"
ls -1 "$(dirname "$(head -n 1 "$manifest")")" 2>/dev/null || true
