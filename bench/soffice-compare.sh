#!/usr/bin/env bash
# Times LibreOffice converting N copies of a deck to pptx in one headless call, the yardstick for
# quillmere-batch on the same copies. Usage: bench/soffice-compare.sh QUILLMERE_BATCH [copies] [deck...]
# Without decks: the 48-slide corpus deck. Prints seconds and decks/s for both and the ratio.
set -euo pipefail

batch=${1:?usage: soffice-compare.sh path/to/quillmere-batch [copies] [deck...]}
shift
copies=20
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then copies=$1; shift; fi
corpus=${QUILLMERE_CORPUS:-$(cd "$(dirname "$0")/../.." && pwd)/shared/corpus}
decks=("$@")
[[ ${#decks[@]} -gt 0 ]] || decks=("$corpus/poi/2411-Performance_Up.pptx")
command -v soffice >/dev/null || { echo "soffice-compare: soffice not found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

for deck in "${decks[@]}"; do
    name=$(basename "$deck")
    ext=${name##*.}
    rm -rf "$work/in" "$work/lo" "$work/qm" "$work/profile"
    mkdir -p "$work/in" "$work/lo" "$work/qm"
    files=()
    for ((i = 0; i < copies; i++)); do
        cp "$deck" "$work/in/$i.$ext"
        files+=("$work/in/$i.$ext")
    done
    # A private profile, started once beforehand so its first-run set-up is not timed.
    profile="-env:UserInstallation=file://$work/profile"
    soffice "$profile" --headless --terminate_after_init >/dev/null 2>&1 || true

    t0=$(now)
    soffice "$profile" --headless --convert-to pptx --outdir "$work/lo" "${files[@]}" >/dev/null 2>&1
    t1=$(now)
    "$batch" --find the --replace THE --out "$work/qm" "${files[@]}" >/dev/null
    t2=$(now)

    lo_count=$(find "$work/lo" -name '*.pptx' | wc -l)
    awk -v n="$copies" -v name="$name" -v t0="$t0" -v t1="$t1" -v t2="$t2" \
        -v made="$lo_count" 'BEGIN {
            lo = t1 - t0; qm = t2 - t1
            printf "%s, %d copies\n", name, n
            printf "  soffice --convert-to pptx  %8.3f s  %8.2f decks/s  (%d outputs)\n", lo, n / lo, made
            printf "  quillmere-batch            %8.3f s  %8.2f decks/s\n", qm, n / qm
            printf "  ratio soffice/quillmere:   %.0fx\n", lo / qm
        }'
done
