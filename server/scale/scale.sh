#!/usr/bin/env bash
# The game network on one machine as it runs on many: its own PostgreSQL cluster in a folder, N
# server processes on it, and nginx in front of them with TLS on 127.0.0.1. Prints the address
# players use once it answers through nginx, then runs until Ctrl+C (or SIGTERM), which stops all.
#
#   scale.sh N [--dir DIR] [--port PORT] [--server BIN] [--cert PEM --key PEM] [-- SERVER_OPTIONS...]
#
# DIR (default build-scale in the repository) keeps the cluster between runs, and the processes'
# logs. Without --cert/--key a test authority is made in DIR/tls; trust DIR/tls/ca.pem to connect.
# DIR/procs lists "pid port" of each server process, for the fault runs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
. "$here/common.sh"

usage() { echo "usage: scale.sh N [--dir DIR] [--port PORT] [--server BIN] [--cert PEM --key PEM] [-- SERVER_OPTIONS...]" >&2; exit 2; }
n="${1:-}"; shift || true
[[ "$n" =~ ^[1-9][0-9]?$ ]] || usage
dir=""; port=0; bin="${QUILLOP_SERVER:-}"; cert=""; key=""; extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir="${2:?}"; shift 2 ;;
    --port) port="${2:?}"; shift 2 ;;
    --server) bin="${2:?}"; shift 2 ;;
    --cert) cert="${2:?}"; shift 2 ;;
    --key) key="${2:?}"; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) usage ;;
  esac
done
if { [ -n "$cert" ] && [ -z "$key" ]; } || { [ -z "$cert" ] && [ -n "$key" ]; }; then
  scale_die "--cert and --key go together"
fi

if [ -z "$dir" ]; then
  dir="$repo/build-scale"
  # As root the cluster's own user must reach the folder; a repository under a closed home cannot.
  if [ "$(id -u)" -eq 0 ]; then
    ensure_owner
    mkdir -p "$dir"
    if ! runuser -u "$SCALE_USER" -- test -x "$dir"; then
      dir="/tmp/quillop-scale-$(echo "$repo" | md5sum | cut -c1-10)"
    fi
  fi
fi
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
chmod 755 "$dir"

# The server ./server.sh builds, unless another is named.
[ -n "$bin" ] || bin="$repo/build-server/server/quillop-server"
[ -x "$bin" ] || scale_die "no server program at $bin (./server.sh --scale N builds it)"

pids=()
stopping=""
stop_all() {
  [ -z "$stopping" ] || return 0
  stopping=1
  "$here/nginx.sh" stop "$dir/nginx" 2>/dev/null || true
  # SIGTERM: each process finishes what it has in flight and closes the store.
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  "$here/pg.sh" stop "$dir/pg" || true
  echo "scale: stopped" >&2
}
trap 'stop_all; exit 0' INT TERM
trap 'stop_all' EXIT

url="$("$here/pg.sh" start "$dir/pg")"

if [ -z "$cert" ]; then
  [ -s "$dir/tls/server.pem" ] && openssl x509 -checkend 3600 -noout -in "$dir/tls/server.pem" >/dev/null 2>&1 ||
    "$here/testca.sh" "$dir/tls"
  cert="$dir/tls/server.pem"; key="$dir/tls/server.key"
fi

: >"$dir/procs"
ports=()
for i in $(seq 1 "$n"); do
  started=""
  for _ in 1 2 3 4 5; do
    p="$(free_port)"
    mkdir -p "$dir/proc-$i"
    "$bin" --store "$url" --listen "127.0.0.1:$p" --data "$dir/proc-$i" --trust-proxy 127.0.0.1 \
      "${extra[@]}" >>"$dir/proc-$i.log" 2>&1 &
    pid=$!
    # Ready, or gone (its port taken, or the store refused it): the log says which.
    if wait_for 60 "server process $i on port $p" bash -c \
        "curl -fsS -o /dev/null http://127.0.0.1:$p/readyz || ! kill -0 $pid"; then
      if kill -0 "$pid" 2>/dev/null; then started=1; break; fi
    fi
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$started" ] || { tail -n 3 "$dir/proc-$i.log" >&2; scale_die "server process $i did not start"; }
  pids+=("$pid"); ports+=("$p")
  echo "$pid $p" >>"$dir/procs"
done

"$here/nginx.sh" start "$dir/nginx" "$port" "$cert" "$key" "${ports[@]}"
front="https://127.0.0.1:$(cat "$dir/nginx/port")"
ca_opt=(); [ ! -f "$dir/tls/ca.pem" ] || ca_opt=(--cacert "$dir/tls/ca.pem")
wait_for 60 "$front/readyz through nginx" curl -fsS -o /dev/null "${ca_opt[@]}" "$front/readyz" ||
  scale_die "nginx does not answer at $front"
echo "$front" >"$dir/front"
echo "$front"

# Until Ctrl+C; a process killed by hand (a fault run) leaves the others serving.
while true; do
  sleep 1 &
  wait $! || true
done
