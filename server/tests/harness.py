"""Starts the real quillop-server on 127.0.0.1 and a free port, and talks to it.

Used by the server's tests, the benchmarks and anyone who needs a running server:

    from harness import Server
    with Server(binary, data_dir) as s:
        s.call("POST", "/v1/players", {"name": "Ada"})
"""
import hashlib
import http.client
import json
import os
import select
import signal
import subprocess
import threading
import time


class Deadline(Exception):
    pass


# With QUILLOP_TEST_PG_DIR (a cluster from server/scale/pg.sh), every server runs on PostgreSQL
# instead of SQLite: a schema of its own for each data folder, so a restart finds its store again.
PG_DIR = os.environ.get("QUILLOP_TEST_PG_DIR")


def pg_url(data):
    """The store address for a data folder's schema (made on first use); None on SQLite."""
    if not PG_DIR:
        return None
    schema = "h_" + hashlib.sha256(os.path.abspath(data).encode()).hexdigest()[:16]
    with open(os.path.join(PG_DIR, "url")) as f:
        base = f.read().strip()
    subprocess.run(["psql", base, "-XAtq", "-v", "ON_ERROR_STOP=1", "-c", "CREATE SCHEMA IF NOT EXISTS " + schema],
                   check=True, capture_output=True)
    return base + ("&" if "?" in base else "?") + "options=-csearch_path%3D" + schema


def pg_counts(data, tables):
    """Rows in each table of a data folder's PostgreSQL schema."""
    url = pg_url(data)
    sql = " UNION ALL ".join("SELECT '%s', count(*) FROM %s" % (t, t) for t in tables)
    out = subprocess.run(["psql", url, "-XAtq", "-F", " ", "-v", "ON_ERROR_STOP=1", "-c", sql],
                         check=True, capture_output=True, text=True).stdout
    return {k: int(v) for k, v in (line.split() for line in out.splitlines() if line)}


def wait_for(what, predicate, seconds=30.0, seen=lambda: None):
    """Waits for predicate() to hold; fails with one line naming what was awaited and seen."""
    end = time.monotonic() + seconds
    while True:
        if predicate():
            return
        if time.monotonic() > end:
            raise Deadline("waited %.0f s for %s; saw %s" % (seconds, what, seen()))
        time.sleep(0.01)


class Server:
    def __init__(self, binary, data, *args, start_seconds=60.0):
        self.binary, self.data, self.args = binary, data, list(args)
        self.start_seconds = start_seconds
        self.proc = None
        self.lines = []
        self.port = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        self._close_pipes()
        self.lines = []
        self.port = None
        self.proc = subprocess.Popen(
            [self.binary, "--data", self.data, "--listen", "127.0.0.1:0"]
            + (["--store", pg_url(self.data)] if PG_DIR else []) + self.args,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        # The first line says where it listens; read it with a deadline.
        end = time.monotonic() + self.start_seconds
        first = b""
        while not first.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                err = self.proc.stderr.read().decode(errors="replace") if self.proc.poll() is not None else ""
                self.proc.kill()
                raise Deadline("waited for quillop-server to listen; saw %r %s" % (first, err.strip()))
            r, _, _ = select.select([self.proc.stdout], [], [], left)
            if r:
                # Unbuffered, a byte at a time: nothing after the first line is taken from the reader.
                c = os.read(self.proc.stdout.fileno(), 1)
                if not c:
                    continue
                first += c
        line = json.loads(first)
        self.port = int(line["address"].rsplit(":", 1)[1])
        self.lines.append(line)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        return self

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            try:
                self.lines.append(json.loads(raw))
            except ValueError:
                self.lines.append({"unparsed": raw.decode(errors="replace")})

    def kill(self):
        """SIGKILL: no chance to finish anything."""
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(30)

    def terminate(self, seconds=60.0):
        """SIGTERM, and the exit code once it has gone."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Deadline("waited %.0f s for quillop-server to exit after SIGTERM; it still runs" % seconds)
        # Its last lines are in the log once the reader has them.
        self._reader.join(seconds)
        return code

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.terminate()
        self._close_pipes()

    def _close_pipes(self):
        if self.proc and self.proc.poll() is not None:
            self.proc.stdout.close()
            self.proc.stderr.close()

    def connection(self, timeout=60):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def call(self, method, path, body=None, token=None, headers=None, conn=None):
        """(status, parsed JSON or raw bytes, headers) of one request."""
        h = dict(headers or {})
        if token:
            h["Authorization"] = "Bearer " + token
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        own = conn is None
        c = conn or self.connection()
        try:
            try:
                c.request(method, path, body=body, headers=h)
            except ConnectionRefusedError:
                if self.proc.poll() is not None and self.proc.returncode != -signal.SIGKILL:
                    raise ConnectionRefusedError("quillop-server exited with %s: %s" % (
                        self.proc.returncode, self.proc.stderr.read().decode(errors="replace")[-2000:]))
                raise
            r = c.getresponse()
            raw = r.read()
            ctype = r.getheader("Content-Type", "")
            data = json.loads(raw) if ctype.startswith("application/json") and raw else raw
            return r.status, data, dict(r.getheaders())
        finally:
            if own:
                c.close()

    def player(self, name="Ada"):
        status, body, _ = self.call("POST", "/v1/players", {"name": name})
        assert status == 201, (status, body)
        return body["id"], body["token"]


def make_replays(quillop, folder, sessions, runs_each=5, first_seed=1):
    """Records demo runs over the three modes with the game itself; answers their paths."""
    os.makedirs(folder, exist_ok=True)
    procs = []
    for i in range(sessions):
        d = os.path.join(folder, "s%d" % i)
        os.makedirs(d, exist_ok=True)
        misses = ",".join(str(5 + (i * runs_each + j) * 37 % 56) for j in range(runs_each))
        procs.append(subprocess.Popen(
            [quillop, "--headless", "--demo", "--seed", str(first_seed + i), "--mode", str(i % 3 + 1),
             "--demo-miss", misses, "--demo-runs", str(runs_each), "--data-dir", os.path.join(d, "data"),
             "--save-runs", d], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if len(procs) >= 4:
            procs.pop(0).wait()
    for p in procs:
        p.wait()
    out = []
    for i in range(sessions):
        d = os.path.join(folder, "s%d" % i)
        out += sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".qlreplay"))
    return out
