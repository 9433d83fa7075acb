#!/usr/bin/env bash
# A PostgreSQL cluster of the game network's own, in a folder, on 127.0.0.1.
#   pg.sh start DIR [PORT]   makes the cluster on first use, starts it, prints the store address
#                            (also kept in DIR/url)
#   pg.sh stop DIR           stops it (fast: open transactions roll back)
#   pg.sh restart DIR        stops and starts it on the same port
#   pg.sh url DIR            prints the store address of a cluster made before
# The address names a password file instead of holding the password, so no secret shows in `ps`.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"

cmd="${1:-}"; dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || scale_die "usage: pg.sh start|stop|restart|url DIR [PORT]"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
bin="$(pg_bindir)"
data="$dir/data"
sock="$dir/run"

url() {
  echo "postgresql://quillop@127.0.0.1:$(cat "$dir/port")/quillop?passfile=$dir/pgpass&connect_timeout=5"
}

start_on() {
  local port="$1"
  as_owner "$bin/pg_ctl" -D "$data" -l "$dir/postgres.log" -w -t 60 \
    -o "-k $sock -p $port -c listen_addresses=127.0.0.1" start >/dev/null
}

make_cluster() {
  ensure_owner
  own_dir "$dir"
  own_dir "$sock"
  # Local socket logins are the owner's own (peer); TCP logins need the password.
  as_owner "$bin/initdb" -D "$data" -U "$(as_owner id -un)" --auth-local=peer --auth-host=scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; scale_die "initdb failed"; }
  cat >>"$data/postgresql.conf" <<CONF
# The game network's own cluster.
max_connections = 200
shared_buffers = 128MB
fsync = on
synchronous_commit = on
log_min_messages = warning
unix_socket_permissions = 0700
CONF
}

# Makes the login role and the database, once; the password is random and lives in pgpass only.
make_role() {
  [ -f "$dir/pgpass" ] && return 0
  local pw port
  pw="$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  port="$(cat "$dir/port")"
  as_owner "$bin/psql" -h "$sock" -p "$port" -U "$(as_owner id -un)" -d postgres -v ON_ERROR_STOP=1 -q \
    -v pw="$pw" >/dev/null <<'SQL'
CREATE ROLE quillop LOGIN PASSWORD :'pw';
CREATE DATABASE quillop OWNER quillop;
SQL
  (umask 077; echo "127.0.0.1:$port:quillop:quillop:$pw" >"$dir/pgpass.new"; mv "$dir/pgpass.new" "$dir/pgpass")
}

case "$cmd" in
  start)
    [ -f "$data/PG_VERSION" ] || make_cluster
    # Already running (a run before this one was cut short): it serves as it is.
    if [ -f "$dir/port" ] && as_owner "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
      make_role
      url | tee "$dir/url.new" && mv "$dir/url.new" "$dir/url"
      exit 0
    fi
    # A cluster made before keeps its port, which its password file names.
    if [ -f "$dir/port" ]; then
      start_on "$(cat "$dir/port")" || { tail -n 5 "$dir/postgres.log" >&2; scale_die "PostgreSQL did not start"; }
    else
      started=""
      for _ in 1 2 3 4 5; do
        port="${3:-$(free_port)}"
        if start_on "$port"; then started=1; break; fi
        [ -z "${3:-}" ] || break
      done
      [ -n "$started" ] || { tail -n 5 "$dir/postgres.log" >&2; scale_die "PostgreSQL did not start"; }
      echo "$port" >"$dir/port"
    fi
    make_role
    url | tee "$dir/url.new" && mv "$dir/url.new" "$dir/url"
    ;;
  stop)
    [ -f "$data/postmaster.pid" ] || exit 0
    as_owner "$bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null
    ;;
  restart)
    as_owner "$bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null || true
    start_on "$(cat "$dir/port")"
    ;;
  url) url ;;
  *) scale_die "unknown command $cmd (start, stop, restart, url)" ;;
esac
