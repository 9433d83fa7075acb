#!/usr/bin/env bash
# Records N distinct demo runs over the three modes, as replay files for the load and fault runs.
#   demo_runs.sh N OUT_DIR QUILLOP [FIRST_SEED]
# Sessions of ten runs, four at a time, each with a seed of its own (from FIRST_SEED, default 1),
# so two calls with other seeds give other replays. Writes OUT_DIR/r<seed>-<k>.qlreplay.
# MISS_FROM and MISS_SPAN (4 and 37) choose where runs end: the gate pair from MISS_FROM to
# MISS_FROM + MISS_SPAN - 1 (150 and 200 give runs of a few hundred gates, KiBs of replay).
set -euo pipefail
n="${1:?usage: demo_runs.sh N OUT_DIR QUILLOP [FIRST_SEED]}"; out="${2:?}"; quillop="${3:?}"; seed0="${4:-1}"
[ -x "$quillop" ] || { echo "demo_runs.sh: no game at $quillop" >&2; exit 2; }
mkdir -p "$out"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillop-demo-XXXXXX")"
trap 'rm -rf "$work"' EXIT
sessions=$(( (n + 9) / 10 ))
for ((s = 0; s < sessions; s++)); do
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n || true; done
  seed=$((seed0 + s)); k=$(( n - s * 10 < 10 ? n - s * 10 : 10 ))
  # By default misses from the 4th to the 40th gate pair: short runs and long, many equal scores.
  misses="$(for ((j = 0; j < k; j++)); do printf '%s,' $(( ${MISS_FROM:-4} + (seed * 7 + j * 13) % ${MISS_SPAN:-37} )); done)"
  (
    mkdir -p "$work/$seed/runs"
    "$quillop" --headless --demo --seed "$seed" --mode $(( s % 3 + 1 )) --demo-miss "${misses%,}" --demo-runs "$k" \
      --data-dir "$work/$seed/data" --save-runs "$work/$seed/runs" >/dev/null
    for f in "$work/$seed/runs"/run-*.qlreplay; do
      b="$(basename "$f" .qlreplay)"; mv "$f" "$out/r$seed-${b#run-}.qlreplay"
    done
  ) &
done
wait
got="$(find "$out" -name 'r*.qlreplay' | wc -l)"
echo "demo_runs.sh: $got replays in $out" >&2
