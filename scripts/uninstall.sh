#!/usr/bin/env bash
# Removes what scripts/install.sh installed (default prefix ~/.local). The settings file,
# databases and backups that the program wrote beside itself are left where they are.
set -euo pipefail
prefix="${1:-$HOME/.local}"
dir="$prefix/lib/kelvane"
manifest="$dir/installed-files.txt"
if [ ! -f "$manifest" ]; then
    echo "Nothing to uninstall: $manifest not found." >&2
    exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] && rm -f -- "$file"
done < "$manifest"
rm -f -- "$manifest"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
if rmdir -- "$dir" 2>/dev/null; then
    echo "Uninstalled."
else
    echo "Uninstalled. Your files beside the executable were kept, in $dir:"
    ls -1 -- "$dir"
fi
