#!/usr/bin/env bash
# Both programs answer --help and --version with and without a display, and every long option their
# --help prints is described in their manual page.
#   check_command_lines.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
src=$2
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# No display at all, and the offscreen one the tests use.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$scratch" XDG_CONFIG_HOME="$scratch")
offscreen=(env QT_QPA_PLATFORM=offscreen HOME="$scratch" XDG_CONFIG_HOME="$scratch")

for program in quillmere quillmere-batch; do
    [ "$program" = quillmere ] && short_version=-v || short_version=-V
    for run in headless offscreen; do
        [ $run = headless ] && prefix=("${headless[@]}") || prefix=("${offscreen[@]}")
        for option in --version $short_version; do
            out=$("${prefix[@]}" timeout 30 "$build/$program" $option 2> "$scratch/err")
            code=$?
            [ $code -eq 0 ] || fail "$program $option ($run): exit $code: $(cat "$scratch/err")"
            [[ "$out" =~ ^$program\ [0-9]+(\.[0-9]+)+$ ]] || fail "$program $option ($run) printed: $out"
            [ -s "$scratch/err" ] && fail "$program $option ($run) wrote to standard error: $(cat "$scratch/err")"
        done
        for option in --help -h; do
            "${prefix[@]}" timeout 30 "$build/$program" $option > "$scratch/help" 2> "$scratch/err" \
                || fail "$program $option ($run): exit $?: $(cat "$scratch/err")"
            grep -q "^Usage: $program " "$scratch/help" || fail "$program $option ($run) printed: $(head -3 "$scratch/help")"
        done
    done

    # Every long option of the help, as the manual page writes it (groff escapes each "-").
    options=$(grep -oE -- '--[a-z][a-z-]*' "$scratch/help" | sort -u)
    [ -n "$options" ] || fail "$program --help names no long option"
    for option in $options; do
        grep -qF -- "${option//-/\\-}" "$src/man/$program.1" || fail "$program --help prints $option, which man/$program.1 leaves out"
    done
    echo "$program: --help, --version with and without a display; $(wc -w <<< "$options") long options in the manual page"
done

# The window without a display says so in one line instead of aborting.
"${headless[@]}" timeout 30 "$build/quillmere" > /dev/null 2> "$scratch/err"
code=$?
[ $code -eq 1 ] || fail "quillmere without a display: exit $code"
[ "$(wc -l < "$scratch/err")" -eq 1 ] && grep -q "no display" "$scratch/err" \
    || fail "quillmere without a display wrote: $(cat "$scratch/err")"

exit $status
