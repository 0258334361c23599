#!/bin/sh
# Throughput of quillmere-batch at --jobs 1 and --jobs 2 on COPIES copies of each DECK, and its peak
# resident size, best of ROUNDS runs each (default 3), the two settings taking turns so that a change
# in the machine's load hits both alike. Outputs go to a scratch folder under $TMPDIR: point TMPDIR at
# a tmpfs (/dev/shm) to time the work without the disk's flushes.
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
    i=0
    while [ "$i" -lt "$copies" ]; do
        cp "$deck" "$work/in/$i.${deck##*.}"
        i=$((i + 1))
    done
    for jobs in 1 2; do : >"$work/times.$jobs"; done
    r=0
    while [ "$r" -lt "$rounds" ]; do
        for jobs in 1 2; do
            rm -rf "$work/out"
            mkdir "$work/out"
            # Wall-clock time to the nanosecond (time(1) gives hundredths, too coarse for short runs).
            start=$(date +%s%N)
            /usr/bin/time -f '%U %S %M' -o "$work/t" "$batch" --jobs "$jobs" --quiet --out "$work/out" \
                --find "$find" --replace "$replacement" "$work/in" >/dev/null
            end=$(date +%s%N)
            printf '%s %s\n' "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", (e - s) / 1e9 }')" \
                "$(cat "$work/t")" >>"$work/times.$jobs"
        done
        r=$((r + 1))
    done
    best() { sort -n "$work/times.$1" | head -1; }
    printf '%s, %s copies, best of %s (%s)\n' "$(basename "$deck")" "$copies" "$rounds" "${TMPDIR:-/tmp}"
    for jobs in 1 2; do
        best "$jobs" | awk -v j="$jobs" -v n="$copies" \
            '{ printf "  --jobs %s  %7.3f s wall  %6.2f s cpu  %7.1f decks/s  peak %6.1f MiB\n", j, $1, $2 + $3, n / $1, $4 / 1024 }'
    done
    awk -v a="$(best 1 | cut -d' ' -f1)" -v b="$(best 2 | cut -d' ' -f1)" \
        'BEGIN { printf "  throughput --jobs 2 / --jobs 1: %.2fx\n", a / b }'
done
