#!/usr/bin/env bash
# nginx in front of the server processes, from dist/nginx/quillop-server.conf.in, on 127.0.0.1.
#   nginx.sh start DIR PORT CERT KEY UPSTREAM_PORT...   renders DIR/nginx.conf and starts nginx
#                                                         (PORT 0: a free one, written to DIR/port)
#   nginx.sh reload DIR                                   `nginx -s reload` (workers change, nothing drops)
#   nginx.sh stop DIR
# Caps come from the environment: QUILLOP_RATE (30r/s), QUILLOP_BURST (120), QUILLOP_CONNS (32),
# QUILLOP_NGINX_WORKERS (auto). A load test from one address raises them; players never share one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"
repo="$(cd "$here/../.." && pwd)"
template="$repo/dist/nginx/quillop-server.conf.in"

cmd="${1:-}"; dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || scale_die "usage: nginx.sh start|reload|stop DIR ..."
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || scale_die "nginx is not installed (run ./setup.sh --server)"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

run_nginx() { as_owner "$nginx_bin" -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" "$@"; }

case "$cmd" in
  start)
    port="${3:?port}"; cert="${4:?cert}"; key="${5:?key}"; shift 5
    [ $# -gt 0 ] || scale_die "no upstream ports"
    ensure_owner
    own_dir "$dir"
    mkdir -p "$dir/tmp"
    [ "$(id -u)" -ne 0 ] || chown -R "$SCALE_USER": "$dir/tmp"
    # nginx reads the key as its owner; a copy in its own folder keeps the operator's file closed.
    install -m 600 "$cert" "$dir/server.pem"
    install -m 600 "$key" "$dir/server.key"
    [ "$(id -u)" -ne 0 ] || chown "$SCALE_USER": "$dir/server.pem" "$dir/server.key"
    ups=""
    for p in "$@"; do ups="${ups}server 127.0.0.1:$p max_fails=1 fail_timeout=2s; "; done
    render() {
    sed -e "s|@PREFIX@|$dir|g" -e "s|@LISTEN@|127.0.0.1:$1|g" \
        -e "s|@CERT@|$dir/server.pem|g" -e "s|@KEY@|$dir/server.key|g" \
        -e "s|@UPSTREAMS@|$ups|g" -e "s|@RATE@|${QUILLOP_RATE:-30r/s}|g" \
        -e "s|@BURST@|${QUILLOP_BURST:-120}|g" -e "s|@CONNS@|${QUILLOP_CONNS:-32}|g" \
        -e "s|@WORKERS@|${QUILLOP_NGINX_WORKERS:-auto}|g" "$template" >"$dir/nginx.conf.new"
    mv "$dir/nginx.conf.new" "$dir/nginx.conf"
    }
    # Port 0: a free one, tried again if another program takes it first; DIR/port tells which.
    started=""
    for _ in 1 2 3 4 5; do
      p="$port"; [ "$port" != 0 ] || p="$(free_port)"
      render "$p"
      run_nginx -t -q 2>"$dir/check.log" || { cat "$dir/check.log" >&2; scale_die "nginx refused its configuration"; }
      if run_nginx 2>>"$dir/start.log"; then started=1; break; fi
      [ "$port" = 0 ] || break
    done
    [ -n "$started" ] || { tail -n 5 "$dir/error.log" >&2; scale_die "nginx did not start"; }
    echo "$p" >"$dir/port"
    wait_for 30 "nginx's pid file" test -s "$dir/nginx.pid"
    ;;
  reload) run_nginx -s reload ;;
  stop)
    [ -s "$dir/nginx.pid" ] || exit 0
    pid="$(cat "$dir/nginx.pid")"
    run_nginx -s quit 2>/dev/null || true
    wait_for 30 "nginx to stop" bash -c "! kill -0 $pid" || kill -TERM "$pid" 2>/dev/null || true
    ;;
  *) scale_die "unknown command $cmd (start, reload, stop)" ;;
esac
