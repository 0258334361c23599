#!/usr/bin/env bash
# The desktop entries, the AppStream data and both manual pages pass their validators with nothing to
# report, and the icon sizes are what their folders say.
#   check_desktop_files.sh SOURCE_DIR
# A validator that is not installed skips the test (exit 77), except under CI=true, where it fails.
set -uo pipefail
src=$1
id=example.quillmere.Quillmere
status=0

need() {
    if ! command -v "$1" > /dev/null; then
        if [ "${CI:-}" = true ]; then
            echo "FAIL: $1 is missing (scripts/setup installs it)"
            exit 1
        fi
        echo "SKIP: $1 is missing (scripts/setup installs it)"
        exit 77
    fi
}
for tool in desktop-file-validate appstreamcli man groff file; do need "$tool"; done

fail() {
    echo "FAIL: $*"
    status=1
}

for entry in "$src/packaging/$id.desktop" "$src/packaging/zz-quillmere-open-with.desktop"; do
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry: exit $?"
    [ -z "$out" ] || fail "desktop-file-validate reports: $out"
done

out=$(appstreamcli validate --no-net "$src/packaging/$id.metainfo.xml" 2>&1) || fail "appstreamcli: $out"
echo "$out"
# Information only ("I:") is acceptable; no error, warning or pedantic remark about the file itself.
if echo "$out" | grep -E '^(E|W):' > /dev/null; then fail "appstreamcli reports: $out"; fi

for page in "$src/man/quillmere.1" "$src/man/quillmere-batch.1"; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null) || fail "man $page: exit $?"
    [ -z "$out" ] || fail "man --warnings $page: $out"
    out=$(groff -ww -z -man "$page" 2>&1) || fail "groff $page: exit $?"
    [ -z "$out" ] || fail "groff -ww $page: $out"
done

for size in 16 24 32 48 64 128 256; do
    png="$src/packaging/icons/hicolor/${size}x${size}/apps/$id.png"
    grep -q "^PNG image data, $size x $size," <<< "$(file -b "$png")" || fail "$png: $(file -b "$png")"
done
svg="$src/packaging/icons/hicolor/scalable/apps/$id.svg"
grep -q "SVG" <<< "$(file -b "$svg")" || fail "$svg: $(file -b "$svg")"

[ $status -eq 0 ] && echo "desktop files and manual pages: clean"
exit $status
