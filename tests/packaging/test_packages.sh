#!/usr/bin/env bash
# Builds the Debian packages from the build tree, unpacks them into a scratch root and runs what is
# unpacked there: quillmere-batch on a copy of the samples, the window offscreen up to its shown
# window. Every path is the unpacked one, found relative to the executables; the current folder is
# elsewhere and no variable points into the build tree.
#   test_packages.sh BUILD_DIR
# A packaging tool that is not installed skips the test (exit 77), except under CI=true.
set -uo pipefail
build=$1
id=example.quillmere.Quillmere

for tool in cpack dpkg-deb dpkg-shlibdeps lintian readelf; do
    if ! command -v "$tool" > /dev/null; then
        if [ "${CI:-}" = true ]; then echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; fi
        echo "SKIP: $tool is missing (scripts/setup installs it)"
        exit 77
    fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# 1. The packages, from the build tree's CPack configuration, made in the scratch folder.
cd "$scratch" || exit 1
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/debs" > cpack.log 2>&1; then
    cat cpack.log
    echo "FAIL: cpack"
    exit 1
fi
main=$(ls "$scratch"/debs/quillmere_*.deb 2> /dev/null)
legacy=$(ls "$scratch"/debs/quillmere-legacy_*.deb 2> /dev/null)
with_legacy=0
grep -q 'CPACK_COMPONENTS_ALL "[^"]*legacy' "$build/CPackConfig.cmake" && with_legacy=1
[ -f "$main" ] || { ls -l "$scratch/debs"; echo "FAIL: no quillmere package"; exit 1; }
if [ $with_legacy = 1 ] && [ ! -f "$legacy" ]; then fail "no quillmere-legacy package"; fi

# 2. Control fields: Depends from dpkg-shlibdeps plus what is loaded by name.
field() { dpkg-deb -f "$1" "$2"; }
depends=$(field "$main" Depends)
echo "quillmere Depends: $depends"
for want in fonts-liberation libgsf-1-114 libqt6widgets6 libqt6core6 libzip4 libpugixml1v5 libc6; do
    grep -q "\b$want\b" <<< "$depends" || fail "quillmere does not depend on $want"
done
[ "$(field "$main" Recommends)" = quillmere-legacy ] || fail "quillmere Recommends: $(field "$main" Recommends)"
grep -q "Open With entry" <<< "$(field "$main" Description)" || fail "quillmere Description: $(field "$main" Description)"
if [ -f "$legacy" ]; then
    ldepends=$(field "$legacy" Depends)
    echo "quillmere-legacy Depends: $ldepends"
    for want in libreoffice-impress "quillmere (= " libuno-cppu3 libuno-sal3 libuno-cppuhelpergcc3-3; do
        grep -qF "$want" <<< "$ldepends" || fail "quillmere-legacy does not depend on $want"
    done
fi

# 3. The file lists, exactly.
list() { dpkg-deb -c "$1" | sed -E 's/^([^ ]+ +){5}//; s#^\./##; s#/$##' | grep -v '^$' | sort; }
expected_main="usr
usr/bin
usr/bin/quillmere
usr/bin/quillmere-batch
usr/lib
usr/lib/quillmere
usr/lib/quillmere/HAND-M.CUR
usr/lib/quillmere/Samples
usr/lib/quillmere/Samples/Garden Club.pptx
usr/lib/quillmere/Samples/Quarterly Review.pptx
usr/lib/quillmere/Samples/Recipe Cards.pptx
usr/lib/quillmere/drag.ico
usr/lib/quillmere/quillmere.png
usr/share
usr/share/applications
usr/share/applications/$id.desktop
usr/share/applications/zz-quillmere-open-with.desktop
usr/share/doc
usr/share/doc/quillmere
usr/share/doc/quillmere/changelog.gz
usr/share/doc/quillmere/copyright
usr/share/icons
usr/share/icons/hicolor"
for size in 128 16 24 256 32 48 64; do
    expected_main+="
usr/share/icons/hicolor/${size}x${size}
usr/share/icons/hicolor/${size}x${size}/apps
usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
done
expected_main+="
usr/share/icons/hicolor/scalable
usr/share/icons/hicolor/scalable/apps
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man
usr/share/man/man1
usr/share/man/man1/quillmere-batch.1.gz
usr/share/man/man1/quillmere.1.gz
usr/share/metainfo
usr/share/metainfo/$id.metainfo.xml"
diff <(echo "$expected_main" | sort) <(list "$main") > list.diff || fail "quillmere file list (< expected, > packaged):
$(cat list.diff)"
if [ -f "$legacy" ]; then
    expected_legacy="usr
usr/lib
usr/lib/quillmere
usr/lib/quillmere/libquillmere-office.so
usr/share
usr/share/doc
usr/share/doc/quillmere-legacy
usr/share/doc/quillmere-legacy/changelog.gz
usr/share/doc/quillmere-legacy/copyright
usr/share/lintian
usr/share/lintian/overrides
usr/share/lintian/overrides/quillmere-legacy"
    diff <(echo "$expected_legacy" | sort) <(list "$legacy") > list.diff || fail "quillmere-legacy file list:
$(cat list.diff)"
fi

# 4. lintian: no errors (warnings are listed).
lintian --fail-on error --suppress-tags-from-file /dev/null "$main" ${legacy:+"$legacy"} > lintian.log 2>&1 \
    || fail "lintian found errors"
cat lintian.log

# 5. Unpacked into a scratch root, run from elsewhere with nothing pointing into the build tree.
root=$scratch/root
for deb in "$main" ${legacy:+"$legacy"}; do dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"; done
for binary in "$root"/usr/bin/* "$root"/usr/lib/quillmere/*.so; do
    [ -e "$binary" ] || continue
    if grep -E 'R(UN)?PATH' <<< "$(readelf -d "$binary")" | grep -F "$build" > /dev/null; then fail "$binary: search path into the build tree"; fi
done
mkdir -p "$scratch/in" "$scratch/out" "$scratch/home" "$scratch/config" "$scratch/elsewhere"
cp "$root"/usr/lib/quillmere/Samples/*.pptx "$scratch/in/"
cd "$scratch/elsewhere" || exit 1
# The dynamic loader records every object it opens (also the office module, opened at run time).
clean_env=(env -u QUILLMERE_OFFICE_MODULE -u QUILLMERE_SOURCE_DIR -u LD_LIBRARY_PATH
           HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/home/.local/share"
           LANG=C.UTF-8 LC_ALL=C.UTF-8 LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/loaded")
# Packaged programs are stripped: from a sanitized tree, the leak checker could not match its
# suppressions (named by symbol) in them. Leaks are looked for in the unstripped build tree's tests.
clean_env+=(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")

"${clean_env[@]}" timeout 60 "$root/usr/bin/quillmere-batch" --find the --replace ye --out "$scratch/out" \
    "$scratch"/in/*.pptx > batch.log 2>&1 || fail "quillmere-batch: exit $?
$(cat batch.log)"
cat batch.log
for deck in "$scratch"/in/*.pptx; do
    name=$(basename "$deck")
    [ -s "$scratch/out/$name" ] || fail "quillmere-batch wrote no $name"
    cmp -s "$deck" "$scratch/out/$name" && fail "quillmere-batch left $name unchanged"
done

# A legacy deck, made here from a sample by LibreOffice, is edited by the native editor, and, asked to
# go through the office, through the unpacked office module, which the unpacked quillmere-batch finds
# in ../lib/quillmere.
if [ -f "$legacy" ] && command -v soffice > /dev/null; then
    mkdir -p "$scratch/legacy" "$scratch/legacy-native" "$scratch/legacy-out"
    soffice -env:UserInstallation="file://$scratch/lo-profile" --headless --convert-to ppt \
        --outdir "$scratch/legacy" "$scratch/in/Garden Club.pptx" > soffice.log 2>&1
    if [ -s "$scratch/legacy/Garden Club.ppt" ]; then
        "${clean_env[@]}" timeout 120 "$root/usr/bin/quillmere-batch" --find the --replace ye \
            --out "$scratch/legacy-native" "$scratch/legacy/Garden Club.ppt" > legacy.log 2>&1 \
            || fail "quillmere-batch on a legacy deck: exit $?
$(cat legacy.log)"
        cat legacy.log
        grep -q "replacements" legacy.log && [ -s "$scratch/legacy-native/Garden Club.ppt" ] \
            || fail "the legacy deck was not edited natively"
        "${clean_env[@]}" QUILLMERE_LEGACY=office timeout 120 "$root/usr/bin/quillmere-batch" --find the \
            --replace ye --out "$scratch/legacy-out" "$scratch/legacy/Garden Club.ppt" > legacy.log 2>&1 \
            || fail "quillmere-batch on a legacy deck through the office: exit $?
$(cat legacy.log)"
        cat legacy.log
        grep -q "replacements" legacy.log && [ -s "$scratch/legacy-out/Garden Club.ppt" ] \
            || fail "the legacy deck was not edited through the unpacked module"
    else
        fail "LibreOffice made no legacy deck: $(cat soffice.log)"
    fi
fi

"${clean_env[@]}" QT_QPA_PLATFORM=offscreen QUILLMERE_EXIT_WHEN_SHOWN=1 timeout 60 "$root/usr/bin/quillmere" \
    "$scratch/in" > window.log 2> window.err || fail "quillmere: exit $?
$(cat window.log window.err)"
cat window.log
grep -qx "shown: Quillmere" window.log || fail "the window was not shown"
grep -qx "program folder: $root/usr/lib/quillmere" window.log || fail "the window did not find its program folder"
for deck in "$scratch"/in/*.pptx; do
    grep -qxF "$deck" window.log || fail "the start-up folder's $deck is not listed"
done

# 6. Installed beside LibreOffice Impress, Quillmere is offered for every presentation type and is the
# default for none: one applications folder holding both packages' entries and the system's
# libreoffice-impress.desktop, its cache made by update-desktop-database as Debian's trigger makes
# it, and GIO asked with no user or system choice of defaults.
impress=/usr/share/applications/libreoffice-impress.desktop
if ! command -v gio > /dev/null || ! command -v update-desktop-database > /dev/null || [ ! -f "$impress" ]; then
    if [ "${CI:-}" = true ]; then fail "gio, update-desktop-database or libreoffice-impress is missing"; fi
    echo "SKIP: the default-handler check needs gio, update-desktop-database and libreoffice-impress"
else
    xdg=$scratch/xdg
    mkdir -p "$xdg/share/applications" "$xdg/config" "$xdg/home"
    cp "$root"/usr/share/applications/*.desktop "$impress" "$xdg/share/applications/"
    ln -s /usr/share/mime "$xdg/share/mime"
    update-desktop-database "$xdg/share/applications" || fail "update-desktop-database"
    types=$(sed -n 's/^MimeType=//p' "$root/usr/share/applications/zz-quillmere-open-with.desktop" | tr ';' ' ')
    [ -n "$types" ] || fail "the Open With entry names no types"
    grep -q '^MimeType=' "$root/usr/share/applications/$id.desktop" && fail "the menu entry names file types"
    for type in $types; do
        mime=$(env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$xdg/home" LANG=C.UTF-8 XDG_DATA_HOME="$xdg/home"             XDG_CONFIG_HOME="$xdg/config" XDG_CONFIG_DIRS="$xdg/config" XDG_DATA_DIRS="$xdg/share" gio mime "$type" 2>&1)
        head -1 <<< "$mime" | grep -q ': libreoffice-impress.desktop$' || fail "$type: the default is not LibreOffice Impress:
$mime"
        sed -n '/^Registered applications:/,/^Recommended/p' <<< "$mime" | grep -qx $'\tzz-quillmere-open-with.desktop' \
            || fail "$type: Quillmere is not among the registered applications:
$mime"
    done
    echo "default handlers: LibreOffice Impress for $(wc -w <<< "$types") types, Quillmere registered for each"
fi

if grep -lF "$build" "$scratch"/loaded.* > /dev/null 2>&1; then
    fail "the unpacked programs opened files of the build tree: $(grep -hF "$build" "$scratch"/loaded.* | head -5)"
fi
if [ -f "$legacy" ] && command -v soffice > /dev/null; then
    grep -qF "file=$root/usr/lib/quillmere/libquillmere-office.so" "$scratch"/loaded.* \
        || fail "the unpacked office module was not the one loaded"
fi

[ $status -eq 0 ] && echo "packages: built, unpacked and run"
exit $status
