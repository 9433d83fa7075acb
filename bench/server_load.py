#!/usr/bin/env python3
"""Loads for the game network server, run by hand for figures (not CI): every figure is printed.

    bench/server_load.py demo [RUNS]     RUNS demo runs (1000) over the three modes from 64 clients:
                                         all verified, the boards in score order, ties by time;
                                         then 100 forged ones, each refused with its reason
    bench/server_load.py load [RUNS]     RUNS submissions (10000) from 64 clients: lost, doubled,
                                         and the p99 of a board read under that load
    bench/server_load.py kill [RUNS]     the same load, SIGKILL half way, restart: every
                                         acknowledged run there once, /metrics sane
Binaries from BUILD (build/): BUILD=build-rel bench/server_load.py demo; REPLAYS=DIR reuses runs
recorded before.
"""
import collections
import hashlib
import json
import os
import sqlite3
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "server", "tests"))
from harness import Server, make_replays  # noqa: E402

BUILD = os.environ.get("BUILD", "build")
SERVER = os.path.join(BUILD, "server", "quillop-server")
QUILLOP = os.path.join(BUILD, "quillop")
OPEN = ("--rate-address", "1000000,1000000", "--rate-token", "1000000,1000000", "--verify-queue", "100000")


def read(p):
    with open(p, "rb") as f:
        return f.read()


def run_id(b):
    return hashlib.sha256(b).hexdigest()[:32]


def record(work, runs):
    # REPLAYS=DIR takes the runs a previous call recorded there (its quillop-load-*/replays).
    if os.environ.get("REPLAYS"):
        found = sorted(os.path.join(d, f) for d, _, fs in os.walk(os.environ["REPLAYS"]) for f in fs if f.endswith(".qlreplay"))
        print("taking %d recorded runs from %s" % (min(runs, len(found)), os.environ["REPLAYS"]))
        return found[:runs]
    t0 = time.monotonic()
    paths = make_replays(QUILLOP, os.path.join(work, "replays"), sessions=(runs + 9) // 10, runs_each=10)[:runs]
    print("recorded %d demo runs in %.1f s" % (len(paths), time.monotonic() - t0))
    return paths


def submit(server, paths, clients=64, one_player_each=False, stop=None):
    """Sends every path from `clients` threads; answers [(path, status, body)]."""
    tokens = [server.player("L%d" % i)[1] for i in range(clients)] if not one_player_each else None
    answers = []
    lock = threading.Lock()
    queue = collections.deque(enumerate(paths))

    def client(k):
        conn = server.connection()
        while True:
            with lock:
                if not queue or (stop and stop.is_set()):
                    return
                i, p = queue.popleft()
            tok = server.player("R%d" % i)[1] if one_player_each else tokens[k]
            try:
                st, body, _ = server.call("POST", "/v1/runs", read(p), token=tok, conn=conn)
            except Exception:
                conn.close()
                conn = server.connection()
                continue
            with lock:
                answers.append((p, st, body, tok))
                if st in (200, 201) and isinstance(body, dict):
                    tokens_of.setdefault(body["run"], tok)

    threads = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
    for t in threads:
        t.start()
    return threads, answers


def demo(runs):
    work = tempfile.mkdtemp(prefix="quillop-demo-")
    paths = record(work, runs)
    data = os.path.join(work, "data")
    with Server(SERVER, data, *OPEN) as s:
        t0 = time.monotonic()
        threads, answers = submit(s, paths, one_player_each=True)
        for t in threads:
            t.join()
        took = time.monotonic() - t0
        verified = [a for a in answers if a[1] == 201]
        print("submitted %d runs from 64 clients in %.1f s: %d verified (201), statuses %s" % (
            len(answers), took, len(verified), dict(collections.Counter(a[1] for a in answers))))
        # Every run's recorded outcome is what the server found.
        wrong = [a for a in verified if doc_outcome(a[0]) != (a[2]["score"], a[2]["wave"], a[2]["gates"])]
        print("outcomes differing from the files: %d" % len(wrong))
        # The boards against the store's own order: score, then the moment accepted.
        db = sqlite3.connect("file:%s/quillop.sqlite3?mode=ro" % data, uri=True)
        ok_all = True
        for mode, name in ((1, "normal"), (2, "reverse"), (3, "hardcore")):
            rows = db.execute("SELECT id, score, at, seq FROM runs WHERE mode = ? ORDER BY score DESC, at, id", (mode,)).fetchall()
            expected = [r[0] for r in rows]
            got = []
            # The board a hundred at a time, through the players ranked at each hundredth place.
            top = s.call("GET", "/v1/boards/%s/all?top=100" % name)[1]
            got = [e["run"] for e in top["entries"]]
            players = top["players"]
            while len(got) < players:
                last = got[-1]
                tok = tokens_of[last]
                page = s.call("GET", "/v1/boards/%s/all?around=me&n=50" % name, token=tok)[1]
                ents = page["entries"]
                after = [e["run"] for e in ents if e["rank"] > len(got)]
                if not after:
                    break
                got += after
            ties = sum(1 for i in range(1, len(rows)) if rows[i][1] == rows[i - 1][1])
            same = got == expected
            ok_all &= same
            print("board %-8s all: %4d players, %4d ties on score, in score order with ties by time: %s" % (
                name, players, ties, "yes" if same else "NO"))
        db.close()
        forged_check(s, paths)
    print("all verified and ordered: %s" % ("yes" if ok_all and len(verified) == runs else "no"))


# The token that sent each run, to read the board around its player.
tokens_of = {}


def doc_outcome(p):
    d = json.loads(read(p))
    o = d["outcome"]
    return (o["score"], o["wave"], o["gates"])


def forged_check(s, paths):
    """100 forgeries in four kinds, each refused with its reason."""
    _, token = s.player("Forger")
    kinds = collections.OrderedDict()

    def edit_score(d):
        d["outcome"]["score"] += 1

    def move_tap(d):
        end = abs(d["judged"][-1])
        d["taps"] = d["taps"][1:] + [max(d["taps"][-1] + 1, end - 1)]

    def switch_mode(d):
        d["mode"] = d["mode"] % 3 + 1

    def older_version(d):
        d["game"] = "0.9.0"
        d["rules"] = 0

    kinds["score edited"] = edit_score
    kinds["a tap moved"] = move_tap
    kinds["mode switched"] = switch_mode
    kinds["older version"] = older_version
    usable = [p for p in paths if len(json.loads(read(p))["taps"]) >= 2]
    results = collections.defaultdict(collections.Counter)
    k = 0
    for name, change in kinds.items():
        for i in range(25):
            d = json.loads(read(usable[k % len(usable)]))
            k += 1
            change(d)
            st, body, _ = s.call("POST", "/v1/runs", json.dumps(d).encode(), token=token)
            results[name][(st, body.get("error") if isinstance(body, dict) else None)] += 1
    refused = sum(n for r in results.values() for (st, _), n in r.items() if st == 422)
    print("100 forged submissions: %d refused" % refused)
    for name, r in results.items():
        print("  %-14s %s" % (name, ", ".join("%d x %s %s" % (n, st, e) for (st, e), n in r.items())))


def load(runs, kill=False):
    work = tempfile.mkdtemp(prefix="quillop-load-")
    paths = record(work, runs)
    data = os.path.join(work, "data")
    s = Server(SERVER, data, *OPEN).start()
    latencies = []
    done = threading.Event()

    def reader():
        conn = s.connection()
        while not done.is_set():
            t0 = time.perf_counter()
            try:
                s.call("GET", "/v1/boards/normal/all?top=10", conn=conn)
            except Exception:
                if kill:
                    return
                conn = s.connection()
                continue
            latencies.append(time.perf_counter() - t0)
            time.sleep(0.005)

    rt = threading.Thread(target=reader)
    rt.start()
    t0 = time.monotonic()
    stop = threading.Event()
    threads, answers = submit(s, paths, stop=stop)
    if kill:
        while sum(1 for a in answers if a[1] == 201) < runs // 2:
            time.sleep(0.01)
        s.kill()
        stop.set()
        print("SIGKILL after %d acknowledged runs" % sum(1 for a in answers if a[1] in (200, 201)))
    for t in threads:
        t.join()
    took = time.monotonic() - t0
    done.set()
    rt.join()
    acked = {a[2]["run"] for a in answers if a[1] in (200, 201)}
    if kill:
        s.start()
    db = sqlite3.connect("file:%s/quillop.sqlite3?mode=ro" % data, uri=True)
    stored = [r[0] for r in db.execute("SELECT id FROM runs")]
    db.close()
    lost = len(acked - set(stored))
    doubled = len(stored) - len(set(stored))
    print("%d submissions from 64 clients in %.1f s (%.0f a second): statuses %s" % (
        len(answers), took, len(answers) / took, dict(collections.Counter(a[1] for a in answers))))
    print("acknowledged %d, stored %d: lost %d, doubled %d" % (len(acked), len(stored), lost, doubled))
    for a in acked:
        st, body, _ = s.call("GET", "/v1/runs/" + a)
        if st != 200:
            print("acknowledged run %s answers %d after the restart" % (a, st))
    latencies.sort()
    if latencies:
        p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000
        print("board reads under load: %d, p50 %.2f ms, p99 %.2f ms, max %.2f ms" % (len(latencies), p(0.5), p(0.99), latencies[-1] * 1000))
    metrics = s.call("GET", "/metrics")[1].decode()
    print("/metrics after: " + "; ".join(l for l in metrics.splitlines()
                                          if l.startswith(("quillop_verify_queue ", "quillop_runs_total", "quillop_verifications_total",
                                                           "quillop_connections "))))
    s.stop()


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "demo"
    n = int(sys.argv[2]) if len(sys.argv) > 2 else (1000 if what == "demo" else 10000)
    if what == "demo":
        demo(n)
    elif what == "load":
        load(n)
    elif what == "kill":
        load(n, kill=True)
    else:
        sys.exit(__doc__)
