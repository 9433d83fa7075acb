#!/usr/bin/env bash
# The game network past one process: figures for docs/SCALE.md. Not a CI test: it takes minutes.
#   bench/scale_bench.sh [BUILD_DIR] [RUNS]      (default build-server, 2000 replays)
# 1. Runs verified a second through nginx with 1, 2 and 4 server processes on PostgreSQL (one
#    verifying worker a process, 64 clients): ratio4 = 4 processes / 1 (wanted >= 2.5).
# 2. Board reads at a million players against a thousand, on PostgreSQL (bench/pg_boards.cpp).
# 3. The fault runs under the 64-client load on 4 processes, each alone and then all three:
#    SIGKILL of one process, PostgreSQL restarted, nginx -s reload; each prints acknowledged,
#    present, doubled.
# REPLAYS=DIR reuses replay files recorded before; KEEP=1 keeps the work folder.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$repo/build-server}" && pwd)"
runs="${2:-2000}"
scripts="$repo/server/scale"
server="$build/server/quillop-server"
[ -x "$server" ] || { echo "no $server; build it first (cmake --build $build --target quillop-server quillop quillop_pg_boards)" >&2; exit 2; }
work="$(mktemp -d "${TMPDIR:-/tmp}/quillop-scale-bench-XXXXXX")"
chmod 755 "$work"
scale_pid=""
stop_scale() {
  if [ -n "$scale_pid" ]; then kill -TERM "$scale_pid" 2>/dev/null || true; wait "$scale_pid" 2>/dev/null || true; scale_pid=""; fi
}
trap 'stop_scale; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

replays="${REPLAYS:-$work/replays}"
if [ -z "${REPLAYS:-}" ]; then
  # Runs of a few hundred gates: verifying them, not carrying them, is the work measured.
  echo "recording $runs demo runs..."
  MISS_FROM=150 MISS_SPAN=200 "$scripts/demo_runs.sh" "$runs" "$replays" "$build/quillop" 1
fi

# start_scale N DIR [SERVER_OPTIONS...]: the set-up, once its front answers; FRONT is its address.
start_scale() {
  local n="$1" dir="$2"; shift 2
  "$scripts/scale.sh" "$n" --dir "$dir" --server "$server" -- "$@" >"$dir.out" 2>"$dir.log" &
  scale_pid=$!
  local end=$((SECONDS + 180))
  until grep -q '^https://' "$dir.out" 2>/dev/null; do
    kill -0 "$scale_pid" 2>/dev/null || { cat "$dir.log" >&2; exit 1; }
    [ "$SECONDS" -lt "$end" ] || { echo "scale.sh $n did not answer in 180 s" >&2; exit 1; }
    sleep 0.2
  done
  FRONT="$(head -n1 "$dir.out")"
}

# A load from one address: the front's per-address caps are raised for it, the processes' too.
export QUILLOP_RATE=100000r/s QUILLOP_BURST=100000 QUILLOP_CONNS=1000
load_opts=(--rate-address 1000000,1000000 --rate-token 1000000,1000000 --verify-queue 4096)

echo
echo "== runs verified per second through nginx, one verifying worker a process"
declare -A rate
for n in 1 2 4; do
  start_scale "$n" "$work/s$n" --workers 1 --threads 2 "${load_opts[@]}"
  python3 "$scripts/load.py" --front "$FRONT" --ca "$work/s$n/tls/ca.pem" --replays "$replays" --clients 64 \
    --scale-dir "$work/s$n" --json "$work/s$n.json" | tee "$work/s$n.txt"
  rate[$n]="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["runs_per_second"])' "$work/s$n.json")"
  echo "processes=$n runs_per_second=${rate[$n]}"
  [ "$n" != 1 ] || pgurl="$(cat "$work/s1/pg/url")"
  if [ "$n" = 1 ]; then
    echo
    echo "== board reads on PostgreSQL, a thousand and a million players"
    "$build/quillop_pg_boards" --url "$pgurl" | tee "$work/boards.txt"
    echo
  fi
  stop_scale
done
python3 -c 'import sys; a,b,c=map(float,sys.argv[1:]); print("ratio2=%.2f ratio4=%.2f" % (b/a, c/a))' "${rate[1]}" "${rate[2]}" "${rate[4]}"

echo
echo "== fault runs: 64 clients through nginx on 4 processes (2 workers each)"
for faults in kill pg-restart nginx-reload kill,pg-restart,nginx-reload; do
  d="$work/f-${faults//,/-}"
  start_scale 4 "$d" --workers 2 --threads 2 "${load_opts[@]}"
  python3 "$scripts/load.py" --front "$FRONT" --ca "$d/tls/ca.pem" --replays "$replays" --clients 64 --readers 4 \
    --scale-dir "$d" --faults "$faults" --json "$d.json" >"$d.txt" || true
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print("faults=%s acknowledged=%d present=%d doubled=%d lost=%d resent=%d board_p99_ms=%s" % (sys.argv[2], r["acknowledged"], r["present"], r["doubled"], r["lost"], r["resent"], r["board_p99_ms"])); [print("   ", e) for e in r["faults"]]' "$d.json" "$faults"
  stop_scale
done
