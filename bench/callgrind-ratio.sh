#!/bin/sh
# Instruction counts of each phase of engine_bench against its floor, read from a callgrind profile:
# unlike wall-clock times they do not move with the load of a shared machine.
# Usage: bench/callgrind-ratio.sh ENGINE_BENCH COPIES DECK...   (one profile per deck)
# The counts cover every round of a phase (the engine once, the library phases three times each, as
# many as their floors), so each ratio compares equal numbers of passes; per deck divides by both. callgrind counts a
# "rep stos" memset per byte, which inflates the zlib set-up beyond its real cost.
set -eu
bench=$1
copies=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for deck in "$@"; do
    valgrind --tool=callgrind --callgrind-out-file="$out/profile" "$bench" "$copies" "$deck" >"$out/log" 2>&1 ||
        { cat "$out/log" >&2; exit 1; }
    callgrind_annotate --inclusive=yes "$out/profile" >"$out/annotated" 2>/dev/null
    ir() { grep -m1 "::$1(" "$out/annotated" | awk '{ gsub(",", "", $1); print $1 }'; }
    printf '%s, %s copies (instructions, callgrind)\n' "$(basename "$deck")" "$copies"
    for pair in enginePass:floorOfEngine:1 libraryFrames:floorOfFrames:3 libraryAll:floorOfAll:3; do
        phase=${pair%%:*}
        rest=${pair#*:}
        floor=${rest%:*}
        rounds=${rest#*:}
        a=$(ir "$phase")
        b=$(ir "$floor")
        awk -v n="$phase" -v a="$a" -v b="$b" -v c="$((copies * rounds))" \
            'BEGIN { printf "  %-14s %12.0f per deck, floor %12.0f per deck, ratio %.2fx\n", n, a / c, b / c, a / b }'
    done
done
