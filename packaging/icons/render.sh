#!/usr/bin/env bash
# Renders the application icon's PNG sizes (the ones menus and docks ask for) from the SVG in
# hicolor/scalable/apps into the hicolor tree beside it. Run after changing the SVG and commit the
# PNGs; needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
id=example.quillmere.Quillmere
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$here/hicolor/${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" "$here/hicolor/scalable/apps/$id.svg" --output "$here/hicolor/${size}x${size}/apps/$id.png"
done
