#!/usr/bin/env bash
# The game network as several processes on PostgreSQL behind nginx (server/scale/scale.sh 2),
# under load from 16 clients through the front, with one process killed, PostgreSQL restarted
# and nginx reloaded in the middle: every acknowledged run is there once, and the processes
# left give the same boards. Then: the player's address is believed from the proxy only; a store
# that cannot be reached is one line and exit 1; Ctrl+C stops everything.
#   scale_test.sh QUILLOP_SERVER QUILLOP
set -euo pipefail
server="${1:?usage: scale_test.sh QUILLOP_SERVER QUILLOP}"; quillop="${2:?}"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
scripts="$repo/server/scale"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillop-scale-test-XXXXXX")"
chmod 755 "$work"
scale_pid=""
cleanup() {
  if [ -n "$scale_pid" ] && kill -0 "$scale_pid" 2>/dev/null; then kill -INT "$scale_pid"; wait "$scale_pid" || true; fi
  "$scripts/pg.sh" stop "$work/scale/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fails=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; fails=$((fails + 1)); }

# waits up to $1 s for the command to succeed, else says what was awaited and what was seen
await() {
  local secs="$1" what="$2"; shift 2
  local end=$((SECONDS + secs))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$end" ]; then echo "FAIL: waited ${secs}s for $what; saw: $(tail -n 2 "$work/scale.log" 2>/dev/null | tr '\n' ' ')"; exit 1; fi
    sleep 0.1
  done
}

# -- a store it cannot reach: one line, exit 1, at once
set +e
"$server" --store "postgresql://quillop@127.0.0.1:1/quillop" --listen 127.0.0.1:0 >"$work/unreach.out" 2>"$work/unreach.err"
code=$?
set -e
[ "$code" -eq 1 ] && ok "an unreachable store exits 1" || bad "an unreachable store exits 1 (got $code)"
[ "$(wc -l <"$work/unreach.err")" -eq 1 ] && grep -q '^quillop-server: cannot reach PostgreSQL' "$work/unreach.err" &&
  ok "an unreachable store says so in one line" || bad "an unreachable store says so in one line: $(cat "$work/unreach.err")"
[ ! -s "$work/unreach.out" ] && ok "an unreachable store logs nothing else" || bad "an unreachable store logs: $(cat "$work/unreach.out")"

# -- the set-up
"$scripts/demo_runs.sh" 120 "$work/replays" "$quillop" 1 2>/dev/null
# Every client here comes from one address: the per-address caps are raised for the load.
# A script's background job ignores SIGINT; scale.sh gets it back, as it has at a terminal.
QUILLOP_RATE=100000r/s QUILLOP_BURST=100000 QUILLOP_CONNS=1000 python3 -c \
  'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])' \
  "$scripts/scale.sh" 2 --dir "$work/scale" --server "$server" \
  -- --workers 2 --rate-address 100000,100000 --rate-token 100000,100000 >"$work/scale.out" 2>"$work/scale.log" &
scale_pid=$!
await 180 "the front's address on scale.sh's output" grep -q '^https://127.0.0.1:[0-9]*$' "$work/scale.out"
front="$(head -n1 "$work/scale.out")"
ca="$work/scale/tls/ca.pem"
curl -fsS --cacert "$ca" --http2 -o /dev/null -w '%{http_version}' "$front/healthz" | grep -q '^2$' &&
  ok "the front speaks HTTP/2 over TLS" || bad "the front speaks HTTP/2 over TLS"
status="$(curl -sS -o /dev/null -w '%{http_code}' --cacert "$ca" "$front/metrics")"
[ "$status" = 404 ] && ok "the front keeps /metrics to the processes" || bad "the front keeps /metrics to the processes (got $status)"
big="$(head -c $((1024 * 1024 + 1)) /dev/zero | curl -sS -o /dev/null -w '%{http_code}' --cacert "$ca" \
  -H 'Content-Type: application/octet-stream' --data-binary @- "$front/v1/runs")"
[ "$big" = 413 ] && ok "the front refuses a body over 1 MiB" || bad "the front refuses a body over 1 MiB (got $big)"

# -- load with faults
if python3 "$scripts/load.py" --front "$front" --ca "$ca" --replays "$work/replays" --clients 16 --readers 2 \
    --scale-dir "$work/scale" --faults kill,pg-restart,nginx-reload --deadline 240 --json "$work/load.json" >"$work/load.out"; then
  ok "under faults: $(cat "$work/load.out")"
else
  bad "under faults: $(cat "$work/load.out")"
fi

# -- the processes left answer the same boards, read from each directly
bodies=""
while read -r pid port; do
  kill -0 "$pid" 2>/dev/null || continue
  for b in normal/all reverse/week hardcore/today; do
    bodies+="$(curl -fsS "http://127.0.0.1:$port/v1/boards/$b?top=100" | sha256sum | cut -c1-16) "
  done
  bodies+=$'\n'
done <"$work/scale/procs"
[ "$(printf '%s' "$bodies" | grep -c .)" -ge 1 ] && [ "$(printf '%s' "$bodies" | sort -u | grep -c .)" -eq 1 ] &&
  ok "every process left gives the same boards" || bad "every process left gives the same boards: $bodies"

# -- the player's address: from the proxy only
read -r pid port < <(while read -r p q; do kill -0 "$p" 2>/dev/null && echo "$p $q"; done <"$work/scale/procs" | head -n1)
"$server" --data "$work/direct" --listen 127.0.0.1:0 --rate-address 1,2 --trust-proxy 127.0.0.1 >"$work/direct.log" 2>&1 &
direct=$!
await 60 "the direct server's first log line" grep -q '"listening"' "$work/direct.log"
dport="$(sed -n 's/.*"address":"127.0.0.1:\([0-9]*\)".*/\1/p' "$work/direct.log" | head -n1)"
codes=""
for i in 1 2 3 4; do codes+="$(curl -sS -o /dev/null -w '%{http_code}' -H "X-Real-IP: 10.0.0.$i" "http://127.0.0.1:$dport/v1/achievements") "; done
[ "$codes" = "200 200 200 200 " ] && ok "each address the proxy names has a rate of its own" || bad "each address the proxy names has a rate of its own: $codes"
kill -TERM "$direct"; wait "$direct" || true
"$server" --data "$work/direct2" --listen 127.0.0.1:0 --rate-address 1,2 >"$work/direct2.log" 2>&1 &
direct=$!
await 60 "the second direct server's first log line" grep -q '"listening"' "$work/direct2.log"
dport="$(sed -n 's/.*"address":"127.0.0.1:\([0-9]*\)".*/\1/p' "$work/direct2.log" | head -n1)"
codes=""
for i in 1 2 3 4; do codes+="$(curl -sS -o /dev/null -w '%{http_code}' -H "X-Real-IP: 10.0.0.$i" "http://127.0.0.1:$dport/v1/achievements") "; done
case "$codes" in *429*) ok "without a trusted proxy, X-Real-IP is not believed" ;; *) bad "without a trusted proxy, X-Real-IP is not believed: $codes" ;; esac
kill -TERM "$direct"; wait "$direct" || true

# -- Ctrl+C stops all
pids="$(cut -d' ' -f1 "$work/scale/procs") $(cat "$work/scale/nginx/nginx.pid")"
kill -INT "$scale_pid"
await 90 "scale.sh to stop after Ctrl+C" bash -c "! kill -0 $scale_pid"
wait "$scale_pid" || true
scale_pid=""
left=""
for p in $pids; do kill -0 "$p" 2>/dev/null && left+="$p "; done
[ -z "$left" ] && [ ! -f "$work/scale/pg/data/postmaster.pid" ] && ok "Ctrl+C stops every process, nginx and PostgreSQL" ||
  bad "Ctrl+C stops every process, nginx and PostgreSQL (left: $left)"

[ "$fails" -eq 0 ]
