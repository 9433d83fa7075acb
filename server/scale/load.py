#!/usr/bin/env python3
"""Many players at once through the game network's front, optionally with faults in the middle.

Each client makes a player, then sends its share of the replay files; a send that meets no answer
(a process killed, the database restarting, the front reloading) is sent again, with the same replay,
until it is acknowledged. At the end every acknowledged run is looked up, and the store is asked how
many runs it holds for these players, which gives the three figures of a fault run:
acknowledged, present and doubled (and lost = acknowledged - present).

  load.py --front https://127.0.0.1:PORT --ca CA.pem --replays DIR [--clients 64] [--scale-dir DIR]
          [--faults kill,pg-restart,nginx-reload] [--readers 4] [--deadline SECONDS] [--json FILE]

--scale-dir is the folder of server/scale/scale.sh (its procs, pg and nginx); it is needed for the
faults and for the store's own count. Only 127.0.0.1 is ever reached.
"""
import argparse
import glob
import hashlib
import http.client
import json
import os
import signal
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))


def fail(msg):
    print("load.py: " + msg, file=sys.stderr)
    sys.exit(1)


class Front:
    """One keep-alive HTTPS connection; a transport failure closes it and raises OSError."""

    def __init__(self, url, ctx, timeout=30):
        u = urllib.parse.urlsplit(url)
        if u.hostname != "127.0.0.1":
            fail("only 127.0.0.1 is reached, not " + str(u.hostname))
        self.host, self.port, self.tls = u.hostname, u.port, u.scheme == "https"
        self.ctx, self.timeout, self.conn = ctx, timeout, None

    def request(self, method, path, body=None, headers=None):
        if self.conn is None:
            if self.tls:
                self.conn = http.client.HTTPSConnection(self.host, self.port, context=self.ctx, timeout=self.timeout)
            else:
                self.conn = http.client.HTTPConnection(self.host, self.port, timeout=self.timeout)
        try:
            self.conn.request(method, path, body=body, headers=headers or {})
            r = self.conn.getresponse()
            data = r.read()
            if r.getheader("Connection", "").lower() == "close":
                self.close()
            return r.status, r, data
        except (OSError, http.client.HTTPException) as e:
            self.close()
            raise OSError(str(e)) from e

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.acks = {}          # replay sha256 -> set of run ids answered
        self.answers = {}       # replay sha256 -> first answer body
        self.players = []
        self.resent = 0
        self.refused = {}
        self.statuses = {}
        self.latencies = []     # submit round trips, seconds
        self.board_latencies = []
        self.events = []
        self.start = time.monotonic()

    def note(self, what):
        with self.lock:
            self.events.append("%.1fs %s" % (time.monotonic() - self.start, what))
        print("load: %.1fs %s" % (time.monotonic() - self.start, what), file=sys.stderr, flush=True)


def retry_after(resp, attempt):
    """The wait a 429 or 503 asks for (at most 2 s); 0.5 s when it names none."""
    try:
        return min(float(resp.getheader("Retry-After", "0.5")), 2.0)
    except (TypeError, ValueError):
        return 0.5


def client(i, args, ctx, files, tally, deadline):
    front = Front(args.front, ctx)
    token = None
    while token is None:
        if time.monotonic() > deadline:
            return
        try:
            st, r, body = front.request("POST", "/v1/players", json.dumps({"name": "load %d" % i}).encode(),
                                        {"Content-Type": "application/json"})
        except OSError:
            time.sleep(0.2)
            continue
        if st == 201:
            p = json.loads(body)
            token = p["token"]
            with tally.lock:
                tally.players.append(p["id"])
        else:
            time.sleep(retry_after(r, 0) if st in (429, 502, 503, 504) else 0.5)
    auth = {"Authorization": "Bearer " + token, "Content-Type": "application/x-quillop-replay"}
    for path in files:
        with open(path, "rb") as f:
            replay = f.read()
        digest = hashlib.sha256(replay).hexdigest()
        attempt = 0
        while True:
            if time.monotonic() > deadline:
                return
            if attempt:
                with tally.lock:
                    tally.resent += 1
            attempt += 1
            t0 = time.monotonic()
            try:
                st, r, body = front.request("POST", "/v1/runs", replay, auth)
            except OSError:
                time.sleep(0.1)
                continue
            with tally.lock:
                tally.statuses[st] = tally.statuses.get(st, 0) + 1
            if st in (200, 201):
                run = json.loads(body)["run"]
                with tally.lock:
                    tally.latencies.append(time.monotonic() - t0)
                    tally.acks.setdefault(digest, set()).add(run)
                    tally.answers.setdefault(digest, (run, body))
                break
            if st in (429, 502, 503, 504):
                time.sleep(retry_after(r, attempt))
                continue
            with tally.lock:
                try:
                    reason = json.loads(body).get("error", str(st))
                except ValueError:
                    reason = str(st)
                tally.refused[reason] = tally.refused.get(reason, 0) + 1
            break
    front.close()


def reader(args, ctx, tally, stop):
    front = Front(args.front, ctx)
    modes = ["normal", "reverse", "hardcore"]
    periods = ["today", "week", "all"]
    k = 0
    while not stop.is_set():
        path = "/v1/boards/%s/%s?top=10" % (modes[k % 3], periods[(k // 3) % 3])
        k += 1
        t0 = time.monotonic()
        try:
            st, _, _ = front.request("GET", path)
        except OSError:
            continue
        if st == 200:
            with tally.lock:
                tally.board_latencies.append(time.monotonic() - t0)
        else:
            time.sleep(0.05)
    front.close()


def procs(scale_dir):
    out = []
    with open(os.path.join(scale_dir, "procs")) as f:
        for line in f:
            pid, port = line.split()
            out.append((int(pid), int(port)))
    return out


def faults(args, tally, total, stop):
    """Each fault once the acknowledged share passes its mark, under load."""
    plan = [f for f in args.faults.split(",") if f]
    marks = [(k + 1) / (len(plan) + 1) for k in range(len(plan))]
    for fault, mark in zip(plan, marks):
        while not stop.is_set():
            with tally.lock:
                done = len(tally.acks)
            if done >= mark * total:
                break
            time.sleep(0.02)
        if stop.is_set():
            return
        if fault == "kill":
            pid, port = procs(args.scale_dir)[0]
            os.kill(pid, signal.SIGKILL)
            tally.note("SIGKILL server process %d (port %d) at %d acknowledged" % (pid, port, done))
        elif fault == "pg-restart":
            tally.note("restarting PostgreSQL at %d acknowledged" % done)
            subprocess.run([os.path.join(HERE, "pg.sh"), "restart", os.path.join(args.scale_dir, "pg")], check=True,
                           stdout=subprocess.DEVNULL)
            tally.note("PostgreSQL is back")
        elif fault == "nginx-reload":
            subprocess.run([os.path.join(HERE, "nginx.sh"), "reload", os.path.join(args.scale_dir, "nginx")], check=True)
            tally.note("nginx -s reload at %d acknowledged" % done)
        else:
            fail("unknown fault " + fault)


def stored_runs(args, players):
    """How many runs the store holds for these players, asked of PostgreSQL itself."""
    pg = os.path.join(args.scale_dir, "pg")
    url = open(os.path.join(pg, "url")).read().strip()
    sql = "SELECT count(*) FROM runs WHERE player = ANY(string_to_array(:'ids', ','))"
    r = subprocess.run(["psql", url, "-XAtq", "-v", "ON_ERROR_STOP=1", "-v", "ids=" + ",".join(players)],
                       input=sql, capture_output=True, text=True)
    if r.returncode != 0:
        fail("the store could not be asked: " + r.stderr.strip())
    return int(r.stdout.strip())


def percentile(xs, p):
    if not xs:
        return 0.0
    xs = sorted(xs)
    return xs[min(len(xs) - 1, int(round(p / 100.0 * (len(xs) - 1))))]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--front", required=True)
    ap.add_argument("--ca")
    ap.add_argument("--replays", required=True)
    ap.add_argument("--clients", type=int, default=64)
    ap.add_argument("--readers", type=int, default=0)
    ap.add_argument("--scale-dir")
    ap.add_argument("--faults", default="")
    ap.add_argument("--deadline", type=float, default=600)
    ap.add_argument("--json")
    args = ap.parse_args()
    if args.faults and not args.scale_dir:
        fail("--faults needs --scale-dir")
    ctx = ssl.create_default_context(cafile=args.ca) if args.ca else ssl.create_default_context()
    files = sorted(glob.glob(os.path.join(args.replays, "*.qlreplay")))
    if not files:
        fail("no *.qlreplay files in " + args.replays)
    tally = Tally()
    deadline = time.monotonic() + args.deadline
    shares = [files[i::args.clients] for i in range(args.clients)]
    stop = threading.Event()
    workers = [threading.Thread(target=client, args=(i, args, ctx, shares[i], tally, deadline)) for i in range(args.clients)]
    readers = [threading.Thread(target=reader, args=(args, ctx, tally, stop)) for _ in range(args.readers)]
    fault_thread = threading.Thread(target=faults, args=(args, tally, len(files), stop)) if args.faults else None
    t0 = time.monotonic()
    for t in workers + readers:
        t.start()
    if fault_thread:
        fault_thread.start()
    for t in workers:
        t.join()
    elapsed = time.monotonic() - t0
    stop.set()
    for t in readers:
        t.join()
    if fault_thread:
        fault_thread.join()

    # Every acknowledged run, looked up through the front.
    check = Front(args.front, ctx)
    present = 0
    for digest, (run, _) in tally.answers.items():
        st = 0
        for _ in range(100):
            try:
                st, r, _ = check.request("GET", "/v1/runs/" + run)
            except OSError:
                time.sleep(0.1)
                continue
            if st not in (429, 502, 503, 504):
                break
            time.sleep(retry_after(r, 1))
        present += st == 200
    acknowledged = len(tally.acks)
    answered_twice = sum(1 for runs in tally.acks.values() if len(runs) > 1)
    stored = stored_runs(args, tally.players) if args.scale_dir else present
    doubled = stored - present + answered_twice
    report = {
        "sent": len(files), "acknowledged": acknowledged, "present": present, "lost": acknowledged - present,
        "doubled": doubled, "stored": stored, "resent": tally.resent, "refused": tally.refused,
        "statuses": {str(k): v for k, v in sorted(tally.statuses.items())},
        "seconds": round(elapsed, 2), "runs_per_second": round(acknowledged / elapsed, 1) if elapsed else 0,
        "submit_p50_ms": round(percentile(tally.latencies, 50) * 1000, 1),
        "submit_p99_ms": round(percentile(tally.latencies, 99) * 1000, 1),
        "board_reads": len(tally.board_latencies),
        "board_p50_ms": round(percentile(tally.board_latencies, 50) * 1000, 1),
        "board_p99_ms": round(percentile(tally.board_latencies, 99) * 1000, 1),
        "faults": tally.events,
    }
    print("acknowledged %d present %d doubled %d lost %d (sent %d, resent %d, refused %d, %.1f runs/s)" % (
        acknowledged, present, doubled, acknowledged - present, len(files), tally.resent,
        sum(tally.refused.values()), report["runs_per_second"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(report, f, indent=1)
    ok = acknowledged == len(files) and present == acknowledged and doubled == 0 and not tally.refused
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
