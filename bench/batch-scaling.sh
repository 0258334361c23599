#!/bin/bash
# Throughput of quillmere-batch at --jobs 1 and --jobs 2 on COPIES copies of each DECK, and its peak
# resident size, best of ROUNDS runs each (default 3), the settings taking turns so that a change in
# the machine's load hits all alike. For comparison:
# - two processes at --jobs 1 side by side, each given half the copies: two decks at a time without
#   sharing a process (each process starts, scans and names only its half);
# - two whole --jobs 1 runs side by side, each on all the copies: what the machine gives two copies of
#   the same work at once, start and exit included. Their throughput over that of one run alone is the
#   most any --jobs 2 can reach on this machine at the time.
# Each run is timed around the process alone (bash's clock, no timing process started around it); the
# processor time and peak resident size come from one more run of each setting under time(1).
# Outputs go to a scratch folder under $TMPDIR: point TMPDIR at a tmpfs (/dev/shm) to time the work
# without the disk's flushes.
# Usage: bench/batch-scaling.sh BATCH COPIES DECK... [-- FIND REPLACEMENT]
# (FIND defaults to "the", replaced by "THE", matching case off.)
set -eu
batch=$1
copies=$2
shift 2
decks=""
find=the
replacement=THE
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then
        find=$2
        replacement=$3
        break
    fi
    decks="$decks
$1"
    shift
done
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%s\n' "$decks" | while IFS= read -r deck; do
    [ -n "$deck" ] || continue
    rm -rf "$work/in"
    mkdir "$work/in"
    rm -rf "$work/half0" "$work/half1"
    mkdir "$work/half0" "$work/half1"
    i=0
    while [ "$i" -lt "$copies" ]; do
        cp "$deck" "$work/in/$i.${deck##*.}"
        ln "$work/in/$i.${deck##*.}" "$work/half$((i * 2 / copies))/$i.${deck##*.}"
        i=$((i + 1))
    done
    for jobs in 1 2 two pair; do : >"$work/times.$jobs"; done
    # Seconds between two readings of bash's clock.
    elapsed() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.4f\n", e - s }'; }
    # Seconds for two --jobs 1 runs started together, on FOLDER0 and FOLDER1.
    sideBySide() {
        rm -rf "$work/out0" "$work/out1"
        mkdir "$work/out0" "$work/out1"
        local start end h folders=("$1" "$2")
        start=$EPOCHREALTIME
        for h in 0 1; do
            "$batch" --jobs 1 --quiet --out "$work/out$h" --find "$find" --replace "$replacement" "${folders[$h]}" \
                >/dev/null &
        done
        wait
        end=$EPOCHREALTIME
        elapsed "$start" "$end"
    }
    r=0
    while [ "$r" -lt "$rounds" ]; do
        for jobs in 1 2; do
            rm -rf "$work/out"
            mkdir "$work/out"
            start=$EPOCHREALTIME
            "$batch" --jobs "$jobs" --quiet --out "$work/out" --find "$find" --replace "$replacement" "$work/in" \
                >/dev/null
            end=$EPOCHREALTIME
            elapsed "$start" "$end" >>"$work/times.$jobs"
        done
        sideBySide "$work/half0" "$work/half1" >>"$work/times.two"
        sideBySide "$work/in" "$work/in" >>"$work/times.pair"
        r=$((r + 1))
    done
    for jobs in 1 2; do
        rm -rf "$work/out"
        mkdir "$work/out"
        /usr/bin/time -f '%U %S %M' -o "$work/usage.$jobs" "$batch" --jobs "$jobs" --quiet --out "$work/out" \
            --find "$find" --replace "$replacement" "$work/in" >/dev/null
    done
    best() { sort -n "$work/times.$1" | head -1; }
    printf '%s, %s copies, best of %s (%s)\n' "$(basename "$deck")" "$copies" "$rounds" "${TMPDIR:-/tmp}"
    for jobs in 1 2; do
        printf '%s %s\n' "$(best "$jobs")" "$(cat "$work/usage.$jobs")" | awk -v j="$jobs" -v n="$copies" \
            '{ printf "  --jobs %s  %7.3f s wall  %6.2f s cpu  %7.1f decks/s  peak %6.1f MiB\n", j, $1, $2 + $3, n / $1, $4 / 1024 }'
    done
    best two | awk -v n="$copies" \
        '{ printf "  two processes at --jobs 1, half the copies each  %7.3f s wall  %7.1f decks/s\n", $1, n / $1 }'
    best pair | awk -v n="$copies" \
        '{ printf "  two whole runs at --jobs 1 side by side  %7.3f s wall  %7.1f decks/s\n", $1, 2 * n / $1 }'
    awk -v a="$(best 1 | cut -d' ' -f1)" -v b="$(best 2 | cut -d' ' -f1)" -v c="$(best two | cut -d' ' -f1)" \
        -v d="$(best pair | cut -d' ' -f1)" \
        'BEGIN { printf "  throughput --jobs 2 / --jobs 1: %.2fx (two processes / --jobs 1: %.2fx; machine ceiling, two whole runs / one: %.2fx)\n", a / b, a / c, 2 * a / d }'
done
