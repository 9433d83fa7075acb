# Shared by the scale scripts (sourced, not run).

# PostgreSQL refuses to run as root, and nginx's workers need not either: as root, the cluster and
# the proxy run as this system user, made on first use.
SCALE_USER="${QUILLOP_SCALE_USER:-quillop-scale}"

scale_die() { echo "$(basename "$0"): $*" >&2; exit 1; }

# Runs a command as the user that owns the cluster and the proxy.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$SCALE_USER" -- "$@"
  else
    "$@"
  fi
}

ensure_owner() {
  [ "$(id -u)" -eq 0 ] || return 0
  if ! id "$SCALE_USER" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$SCALE_USER"
  fi
}

# Gives DIR (made if missing) to the owner; as root, also checks the owner can reach it.
own_dir() {
  mkdir -p "$1"
  if [ "$(id -u)" -eq 0 ]; then
    chown "$SCALE_USER": "$1"
    as_owner test -w "$1" -a -x "$1" ||
      scale_die "$SCALE_USER cannot reach $1 (a parent folder is closed to it); choose another --dir"
  fi
}

# A TCP port on 127.0.0.1 that nothing listens on right now.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# wait_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; past the deadline, one line
# naming what was awaited and a failure.
wait_for() {
  local secs="$1" what="$2"; shift 2
  local end=$((SECONDS + secs))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$end" ]; then
      echo "$(basename "$0"): gave up after ${secs}s waiting for $what" >&2
      return 1
    fi
    sleep 0.1
  done
}

pg_bindir() {
  local d
  d="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
  [ -n "$d" ] || scale_die "PostgreSQL is not installed (run ./setup.sh --server)"
  echo "$d"
}
