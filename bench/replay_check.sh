#!/bin/bash
# Plays many demo runs over the three modes, records each and plays every record back
# headless: every one must print "verified". Not a CI test: it takes minutes.
#   bench/replay_check.sh [RUNS] [BUILD_DIR]      (default 1000 runs, build/)
# Ten runs per session; the misses spread from 5 to 60; a third of the sessions (normal and
# reverse) take the free continue whenever it is offered. Four jobs at a time (REPLAY_JOBS
# to change); KEEP=DIR keeps the replays there.
set -eu
runs=${1:-1000}
build=${2:-build}
jobs=${REPLAY_JOBS:-4}
quillop="$build/quillop"
[ -x "$quillop" ] || { echo "no $quillop; build first" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillop-replays-XXXXXX")
trap 'rm -rf "$work"' EXIT

throttle() { while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done; }

sessions=$(( (runs + 9) / 10 ))
echo "recording $runs demo runs in $sessions sessions ($jobs at a time)..."
for ((i = 0; i < sessions; i++)); do
    k=$(( runs - i * 10 )); (( k <= 10 )) || k=10
    misses=""
    cont=()
    if (( i % 6 == 0 || i % 6 == 4 )); then
        # Normal and reverse sessions that earn continues: a best of 39 first, then runs that
        # die between half of it and it.
        cont=(--demo-continue)
        for ((j = 0; j < k; j++)); do misses="${misses:+$misses,}$(( j == 0 ? 40 : 21 + (i * 10 + j) * 7 % 19 ))"; done
    else
        for ((j = 0; j < k; j++)); do misses="${misses:+$misses,}$(( 5 + (i * 10 + j) * 37 % 56 ))"; done
    fi
    mkdir -p "$work/s$i/runs"
    throttle
    "$quillop" --headless --demo --seed $((i + 1)) --mode $((i % 3 + 1)) --demo-miss "$misses" --demo-runs "$k" \
        "${cont[@]}" --data-dir "$work/s$i/data" --save-runs "$work/s$i/runs" > "$work/s$i/demo.txt" &
done
wait
recorded=$(find "$work" -name 'run-*.qlreplay' | wc -l)
echo "recorded: $recorded"
echo "replaying..."
find "$work" -name 'run-*.qlreplay' | sort > "$work/files"
while read -r f; do
    throttle
    { "$quillop" --headless --replay "$f" > "$f.out" 2>&1; echo "exit $?" >> "$f.out"; } &
done < "$work/files"
wait
verified=$(cat "$work"/s*/runs/*.out | grep -c ' verified$' || true)
cat "$work"/s*/runs/*.out | grep -v ' verified$\|^exit 0$' | sort | uniq -c | head -20 || true
for m in 1 2 3; do
    echo "mode $m: $(cat "$work"/s*/runs/*.out | grep -c "^replay mode=$m .* verified$" || true) verified"
done
echo "continued runs: $(grep -l '"continues":\[\[' "$work"/s*/runs/*.qlreplay | wc -l)"
echo "$verified of $recorded verified"
if [ -n "${KEEP:-}" ]; then
    mkdir -p "$KEEP"
    n=0
    while read -r f; do n=$((n + 1)); cp "$f" "$KEEP/r$n.qlreplay"; done < "$work/files"
fi
[ "$verified" -eq "$recorded" ] && [ "$recorded" -eq "$runs" ]
