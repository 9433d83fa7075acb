"""The server's tests: the real quillop-server on a real SQLite folder, on 127.0.0.1 and a free
port, with replays recorded by the game itself.

    QUILLOP_SERVER_BIN=build/server/quillop-server QUILLOP_BIN=build/quillop \\
        python3 -m unittest server/tests/test_server.py
"""
import hashlib
import json
import os
import socket
import sqlite3
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import PG_DIR, Deadline, Server, make_replays, pg_counts, wait_for  # noqa: E402

SERVER = os.environ.get("QUILLOP_SERVER_BIN", "build/server/quillop-server")
QUILLOP = os.environ.get("QUILLOP_BIN", "build/quillop")

tmp = None
replays = []


def setUpModule():
    global tmp, replays
    tmp = tempfile.TemporaryDirectory(prefix="quillop-server-test-")
    replays = make_replays(QUILLOP, os.path.join(tmp.name, "replays"), sessions=6, runs_each=4)
    assert len(replays) == 24, replays


def tearDownModule():
    tmp.cleanup()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def doc(path):
    return json.loads(read(path))


def of_mode(mode):
    return [p for p in replays if doc(p)["mode"] == mode]


def counts(data):
    """Rows in each table of the store: what a refused request must leave as it was."""
    tables = ("players", "runs", "replays", "achievements", "changes")
    if PG_DIR:
        return pg_counts(data, tables)
    db = sqlite3.connect("file:%s/quillop.sqlite3?mode=ro" % data, uri=True)
    try:
        return {t: db.execute("SELECT COUNT(*) FROM %s" % t).fetchone()[0]
                for t in tables}
    finally:
        db.close()


def raw_exchange(port, data, timeout=30):
    """Sends bytes as they are and answers what came back before the server closed."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(data)
        out = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return out
            out += chunk
    finally:
        s.close()


def status_of(reply):
    return int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.1 ") else None


class ServerCase(unittest.TestCase):
    args = ()

    def setUp(self):
        self.data = tempfile.mkdtemp(dir=tmp.name)
        self.server = Server(SERVER, self.data, *self.args).start()

    def tearDown(self):
        self.server.stop()


class MainPaths(ServerCase):
    def test_a_player_sends_runs_and_sees_them_on_the_boards(self):
        s = self.server
        pid, token = s.player("Ada")
        self.assertRegex(pid, r"^[0-9a-f]{32}$")
        self.assertRegex(token, r"^[0-9a-f]{64}$")
        status, me, _ = s.call("GET", "/v1/players/me", token=token)
        self.assertEqual((status, me["id"], me["name"], me["achievements"]), (200, pid, "Ada", []))

        normal = of_mode(1)
        best = max(normal, key=lambda p: doc(p)["outcome"]["score"])
        rec = doc(best)["outcome"]
        status, run, _ = s.call("POST", "/v1/runs", read(best), token=token)
        self.assertEqual(status, 201, run)
        self.assertEqual((run["mode"], run["score"], run["wave"], run["gates"]),
                         ("normal", rec["score"], rec["wave"], rec["gates"]))
        self.assertEqual(run["best"], {"today": True, "week": True, "all": True})
        # The same replay again: the first answer, unchanged.
        status, again, _ = s.call("POST", "/v1/runs", read(best), token=token)
        self.assertEqual((status, again), (200, run))

        status, board, _ = s.call("GET", "/v1/boards/normal/all?top=10", token=token)
        self.assertEqual(status, 200)
        self.assertEqual(board["players"], 1)
        self.assertEqual([(e["rank"], e["name"], e["score"], e["run"]) for e in board["entries"]],
                         [(1, "Ada", rec["score"], run["run"])])
        self.assertEqual(board["me"]["rank"], 1)
        for period in ("today", "week"):
            status, b, _ = s.call("GET", "/v1/boards/normal/%s?around=me&n=3" % period, token=token)
            self.assertEqual((status, [e["run"] for e in b["entries"]]), (200, [run["run"]]))
        # Anyone can watch how the score was made, byte for byte.
        status, bytes_, headers = s.call("GET", run["replay"])
        self.assertEqual((status, bytes_, headers["Content-Type"]), (200, read(best), "application/x-quillop-replay"))

        # A lower run is kept but is not the entry.
        low = min(normal, key=lambda p: doc(p)["outcome"]["score"])
        status, lower, _ = s.call("POST", "/v1/runs", read(low), token=token)
        self.assertEqual((status, lower["best"]["all"]), (201, False))
        status, board, _ = s.call("GET", "/v1/boards/normal/all")
        self.assertEqual([e["run"] for e in board["entries"]], [run["run"]])
        self.assertNotIn("me", board)

        status, renamed, _ = s.call("PATCH", "/v1/players/me", {"name": "Bob"}, token=token)
        self.assertEqual((status, renamed["name"]), (200, "Bob"))
        status, board, _ = s.call("GET", "/v1/boards/normal/all")
        self.assertEqual(board["entries"][0]["name"], "Bob")

        status, _, _ = s.call("DELETE", "/v1/players/me", token=token)
        self.assertEqual(status, 204)
        status, board, _ = s.call("GET", "/v1/boards/normal/all")
        self.assertEqual((board["players"], board["entries"]), (0, []))
        self.assertEqual(s.call("GET", run["replay"])[0], 404)
        self.assertEqual(s.call("GET", "/v1/players/me", token=token)[1]["error"], "bad-token")
        self.assertEqual(counts(self.data)["runs"], 0)
        self.assertEqual(counts(self.data)["players"], 0)

    def test_boards_rank_by_score_then_time(self):
        s = self.server
        # One player a run: four of one mode, sent in order.
        runs = of_mode(2)[:4]
        sent = []
        for i, path in enumerate(runs):
            _, token = s.player("P%d" % i)
            status, run, _ = s.call("POST", "/v1/runs", read(path), token=token)
            self.assertEqual(status, 201, run)
            sent.append((run["score"], i, run["run"], token))
            time.sleep(0.002)   # distinct arrival times, so ties go to the first sent
        expected = [r[2] for r in sorted(sent, key=lambda r: (-r[0], r[1]))]
        status, board, _ = s.call("GET", "/v1/boards/reverse/all?top=100")
        self.assertEqual([e["run"] for e in board["entries"]], expected)
        self.assertEqual([e["rank"] for e in board["entries"]], [1, 2, 3, 4])
        # Around the third: one above, one below.
        third = next(r for r in sent if r[2] == expected[2])
        status, b, _ = s.call("GET", "/v1/boards/reverse/week?around=me&n=1", token=third[3])
        self.assertEqual(([e["run"] for e in b["entries"]], b["me"]["rank"]), (expected[1:4], 3))
        # Boards are built again from the store at start.
        s.stop()
        s.start()
        status, again, _ = s.call("GET", "/v1/boards/reverse/all?top=100")
        self.assertEqual(again["entries"], board["entries"])
        status, top2, _ = s.call("GET", "/v1/boards/reverse/all?top=2")
        self.assertEqual([e["run"] for e in top2["entries"]], expected[:2])

    def test_achievements_kept_and_shared(self):
        s = self.server
        _, a = s.player("A")
        _, b = s.player("B")
        status, got, _ = s.call("POST", "/v1/achievements", {"ids": ["ql_plays_5", "ql_points_normal_10"]}, token=a)
        self.assertEqual((status, got["unlocked"]), (200, ["ql_plays_5", "ql_points_normal_10"]))
        status, got, _ = s.call("POST", "/v1/achievements", {"ids": ["ql_plays_5"]}, token=b)
        self.assertEqual(got["unlocked"], ["ql_plays_5"])
        status, shares, _ = s.call("GET", "/v1/achievements")
        self.assertEqual(shares["players"], 2)
        by = {x["id"]: x for x in shares["achievements"]}
        self.assertEqual((by["ql_plays_5"]["holders"], by["ql_plays_5"]["share"]), (2, 1.0))
        self.assertEqual(by["ql_points_normal_10"]["share"], 0.5)
        self.assertEqual(by["ql_continues_250"]["share"], 0.0)
        # 8 plays, 3 x 6 points, 3 x 5 speeds, 6 continues, per platform.
        self.assertEqual(len(shares["achievements"]), 2 * 47)
        self.assertNotIn("ql_speed_placeholder", by)
        self.assertEqual(s.call("GET", "/v1/players/me", token=a)[1]["achievements"], ["ql_plays_5", "ql_points_normal_10"])

    def test_operation_endpoints(self):
        s = self.server
        self.assertEqual(s.call("GET", "/healthz")[:2], (200, b"ok\n"))
        self.assertEqual(s.call("GET", "/readyz")[:2], (200, b"ready\n"))
        _, token = s.player()
        s.call("POST", "/v1/runs", read(replays[0]), token=token)
        s.call("POST", "/v1/runs", b"not a replay", token=token)
        status, text, headers = s.call("GET", "/metrics")
        text = text.decode()
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/plain"))
        self.assertIn('quillop_requests_total{route="POST /v1/runs",status="201"} 1', text)
        self.assertIn('quillop_verifications_refused_total{reason="format"} 1', text)
        self.assertIn("quillop_verify_queue 0", text)
        self.assertIn('quillop_request_seconds_count{route="POST /v1/runs"} 2', text)
        # One JSON line a request, and never a token.
        wait_for("the log line of GET /metrics", lambda: any(l.get("path") == "/metrics" for l in s.lines),
                 seen=lambda: s.lines[-1:])
        logged = json.dumps(s.lines)
        self.assertNotIn(token, logged)
        posted = [l for l in s.lines if l.get("path") == "/v1/runs"]
        self.assertEqual([l["status"] for l in posted], [201, 422])


def forged(path, change):
    d = doc(path)
    change(d)
    return json.dumps(d).encode()


def moved_tap(d):
    # The first tap to the end of the run: the gates it served now find the wrong colours.
    end = abs(d["judged"][-1])
    d["taps"] = d["taps"][1:] + [max(d["taps"][-1] + 1, end - 1)]


def out_of_order(d):
    d["taps"] = list(reversed(d["taps"])) if len(d["taps"]) > 1 else [5, 3]


class BadInput(ServerCase):
    # A short read deadline, so that the slow client's case takes a second.
    args = ("--read-timeout", "1")

    def test_each_bad_input_gets_one_status_and_one_reason_and_changes_nothing(self):
        s = self.server
        _, token = s.player("Ada")
        _, other = s.player("Eve")
        runs = [p for p in of_mode(1) if len(doc(p)["taps"]) >= 2]
        base = runs[0]
        # A run of the other player is there already, so that duplicates and boards have something.
        self.assertEqual(s.call("POST", "/v1/runs", read(runs[1]), token=other)[0], 201)
        huge_name = "x" * 17
        cases = [
            # (what, method, path, body, token, status, error)
            ("malformed JSON", "POST", "/v1/players", b"{name:", None, 400, "bad-json"),
            ("JSON not an object", "POST", "/v1/players", b"[1]", None, 400, "bad-json"),
            ("JSON body over its cap", "POST", "/v1/players", b'{"name":"' + b"a" * 5000 + b'"}', None, 413, "too-large"),
            ("replay over 1 MiB", "POST", "/v1/runs", b" " * (1024 * 1024 + 1), token, 413, "too-large"),
            ("missing token", "POST", "/v1/runs", read(base), None, 401, "no-token"),
            ("wrong token", "POST", "/v1/runs", read(base), "0" * 64, 401, "bad-token"),
            ("token not hex", "GET", "/v1/players/me", None, "not-a-token", 401, "bad-token"),
            ("truncated replay", "POST", "/v1/runs", read(base)[: len(read(base)) // 2], token, 422, "format"),
            ("empty replay", "POST", "/v1/runs", b"", token, 422, "format"),
            ("taps out of order", "POST", "/v1/runs", forged(base, out_of_order), token, 422, "format"),
            ("a tap beyond a day", "POST", "/v1/runs", forged(base, lambda d: d["taps"].append(25 * 3600 * 1000)), token, 422, "format"),
            ("a tap after the run ended", "POST", "/v1/runs", forged(base, lambda d: d["taps"].append(3600 * 1000)), token, 422, "taps"),
            ("another mode asked", "POST", "/v1/runs?mode=reverse", read(base), token, 422, "mode"),
            ("mode switched in the file", "POST", "/v1/runs", forged(base, lambda d: d.update(mode=2)), token, 422, "outcome"),
            ("other run rules", "POST", "/v1/runs", forged(base, lambda d: d.update(rules=2, game="2.0.0")), token, 422, "version"),
            ("newer file layout", "POST", "/v1/runs", forged(base, lambda d: d.update(quillopReplay=9)), token, 422, "version"),
            ("edited score", "POST", "/v1/runs", forged(base, lambda d: d["outcome"].update(score=d["outcome"]["score"] + 1)), token, 422, "outcome"),
            ("a tap moved", "POST", "/v1/runs", forged(base, moved_tap), token, 422, "outcome"),
            ("a board its device does not give", "POST", "/v1/runs", forged(base, lambda d: d["device"].update(board=[300, 500])), token, 422, "device"),
            ("unknown mode query", "POST", "/v1/runs?mode=easy", read(base), token, 400, "bad-query"),
            ("empty name", "POST", "/v1/players", {"name": ""}, None, 400, "bad-name"),
            ("name too long", "POST", "/v1/players", {"name": huge_name}, None, 400, "bad-name"),
            ("name not text", "POST", "/v1/players", {"name": 7}, None, 400, "bad-name"),
            ("name invalid UTF-8", "POST", "/v1/players", b'{"name":"\xff\xfe"}', None, 400, "bad-json"),
            ("name of format characters", "POST", "/v1/players", {"name": "\u200b\u200b"}, None, 400, "bad-name"),
            ("name with a bidi override", "POST", "/v1/players", {"name": "ab\u202edc"}, None, 400, "bad-name"),
            ("name with a control", "POST", "/v1/players", {"name": "a\nb"}, None, 400, "bad-name"),
            ("name with a space at the end", "POST", "/v1/players", {"name": "Ada "}, None, 400, "bad-name"),
            ("rename to empty", "PATCH", "/v1/players/me", {"name": ""}, token, 400, "bad-name"),
            ("top=-1", "GET", "/v1/boards/normal/all?top=-1", None, None, 400, "bad-query"),
            ("top=0", "GET", "/v1/boards/normal/all?top=0", None, None, 400, "bad-query"),
            ("top=10^9", "GET", "/v1/boards/normal/all?top=1000000000", None, None, 400, "bad-query"),
            ("top=101", "GET", "/v1/boards/normal/all?top=101", None, None, 400, "bad-query"),
            ("n=51", "GET", "/v1/boards/normal/all?around=me&n=51", None, token, 400, "bad-query"),
            ("around without token", "GET", "/v1/boards/normal/all?around=me", None, None, 401, "no-token"),
            ("unknown parameter", "GET", "/v1/boards/normal/all?top=5&x=1", None, None, 400, "bad-query"),
            ("unknown mode", "GET", "/v1/boards/easy/all", None, None, 404, "unknown-mode"),
            ("unknown period", "GET", "/v1/boards/normal/month", None, None, 404, "unknown-period"),
            ("replay id with ../", "GET", "/v1/replays/../../quillop.sqlite3", None, None, 404, "not-found"),
            ("replay id not hex", "GET", "/v1/replays/" + "g" * 32, None, None, 404, "not-found"),
            ("no such replay", "GET", "/v1/replays/" + "0" * 32, None, None, 404, "not-found"),
            ("unknown achievement", "POST", "/v1/achievements", {"ids": ["ql_plays_5", "ql_win"]}, token, 400, "unknown-achievement"),
            ("achievements not a list", "POST", "/v1/achievements", {"ids": "ql_plays_5"}, token, 400, "bad-json"),
            ("wrong method", "DELETE", "/v1/boards/normal/all", None, None, 405, "method"),
            ("unknown path", "GET", "/v2/players", None, None, 404, "not-found"),
        ]
        for what, method, path, body, tok, status, code in cases:
            with self.subTest(what):
                before = counts(self.data)
                got, answer, _ = s.call(method, path, body, token=tok)
                self.assertEqual((got, answer.get("error") if isinstance(answer, dict) else answer), (status, code))
                self.assertTrue(answer["message"])
                self.assertEqual(counts(self.data), before)

    def test_a_header_block_that_never_ends(self):
        before = counts(self.data)
        reply = raw_exchange(self.server.port, b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * 9000)
        self.assertEqual(status_of(reply), 431, reply[:200])
        # One that stops coming is cut at the read deadline.
        reply = raw_exchange(self.server.port, b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-A: b\r\n")
        self.assertEqual(status_of(reply), 408, reply[:200])
        self.assertIn(b'"timeout"', reply)
        self.assertEqual(counts(self.data), before)

    def test_a_client_that_sends_one_byte_a_second(self):
        _, token = self.server.player()
        before = counts(self.data)
        body = read(replays[0])
        head = ("POST /v1/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer %s\r\nContent-Length: %d\r\n\r\n"
                % (token, len(body))).encode()
        sock = socket.create_connection(("127.0.0.1", self.server.port), timeout=30)
        sock.sendall(head)
        started = time.monotonic()
        reply = b""
        try:
            for b in body:
                sock.sendall(bytes([b]))
                r, _, _ = __import__("select").select([sock], [], [], 1.0)
                if r:
                    reply = sock.recv(65536)
                    break
            self.assertEqual(status_of(reply), 408, reply[:200])
            # Cut at its deadline (1 s here), not when the client is done.
            self.assertLess(time.monotonic() - started, 15)
        finally:
            sock.close()
        self.assertEqual(counts(self.data), before)

    def test_the_same_run_sent_by_64_clients_at_once(self):
        s = self.server
        tokens = [s.player("P%d" % i)[1] for i in range(64)]
        body = read(max(replays, key=lambda p: doc(p)["outcome"]["gates"]))
        answers = [None] * 64
        go = threading.Event()

        def send(i):
            go.wait()
            answers[i] = s.call("POST", "/v1/runs", body, token=tokens[i])[:2]

        threads = [threading.Thread(target=send, args=(i,)) for i in range(64)]
        for t in threads:
            t.start()
        go.set()
        for t in threads:
            t.join(120)
        statuses = sorted(a[0] for a in answers)
        self.assertEqual(statuses, [200] * 63 + [201])
        self.assertEqual(len({json.dumps(a[1], sort_keys=True) for a in answers}), 1)
        self.assertEqual(counts(self.data)["runs"], 1)


class Limits(ServerCase):
    args = ("--rate-token", "1,3", "--rate-address", "1000,1000")

    def test_a_token_over_its_rate_is_told_when_to_come_back(self):
        s = self.server
        _, token = s.player()
        got = [s.call("GET", "/v1/players/me", token=token) for _ in range(4)]
        self.assertEqual([g[0] for g in got], [200, 200, 200, 429])
        self.assertEqual(got[3][1]["error"], "rate-limited")
        self.assertGreaterEqual(int(got[3][2]["Retry-After"]), 1)
        # Others are not held up by it.
        _, other = s.player("Bob")
        self.assertEqual(s.call("GET", "/v1/players/me", token=other)[0], 200)


class FullQueue(ServerCase):
    args = ("--workers", "1", "--verify-queue", "1", "--rate-token", "1000,1000")

    def test_a_full_verify_queue_answers_503_with_retry_after(self):
        s = self.server
        _, token = s.player()
        answers = []
        lock = threading.Lock()

        def send(p):
            r = s.call("POST", "/v1/runs", read(p), token=token)
            with lock:
                answers.append(r)

        threads = [threading.Thread(target=send, args=(p,)) for p in replays]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        busy = [a for a in answers if a[0] == 503]
        done = [a for a in answers if a[0] == 201]
        self.assertTrue(busy, [a[0] for a in answers])
        self.assertEqual(len(busy) + len(done), len(replays), [a[0] for a in answers])
        self.assertEqual({a[1]["error"] for a in busy}, {"busy"})
        self.assertTrue(all(int(a[2]["Retry-After"]) >= 1 for a in busy))
        self.assertEqual(counts(self.data)["runs"], len(done))


def submit_all(server, token, paths, answers, stop):
    """Sends runs one after another on one connection until told to stop or the server goes."""
    for p in paths:
        if stop.is_set():
            return
        try:
            status, body, _ = server.call("POST", "/v1/runs", read(p), token=token)
        except (OSError, ConnectionError, __import__("http.client").client.HTTPException):
            continue
        answers.append((p, status, body))


class Crashes(ServerCase):
    args = ("--rate-token", "1000,1000", "--rate-address", "100000,100000")

    def load(self, action):
        """Eight clients sending every replay; `action` runs once some runs are in."""
        s = self.server
        tokens = [s.player("C%d" % i)[1] for i in range(8)]
        answers = []
        stop = threading.Event()
        threads = [threading.Thread(target=submit_all, args=(s, tokens[i], replays[i::8] + replays, answers, stop))
                   for i in range(8)]
        for t in threads:
            t.start()
        wait_for("some runs acknowledged", lambda: sum(1 for a in answers if a[1] == 201) >= 3,
                 seen=lambda: [a[1] for a in answers])
        action()
        stop.set()
        for t in threads:
            t.join(120)
        return answers

    def test_sigkill_in_the_middle_of_submissions_loses_no_acknowledged_run(self):
        answers = self.load(self.server.kill)
        acked = {a[2]["run"] for a in answers if a[1] in (200, 201)}
        self.assertTrue(acked)
        self.server.start()
        for run in acked:
            status, body, _ = self.server.call("GET", "/v1/runs/" + run)
            self.assertEqual(status, 200, run)
        c = counts(self.data)
        self.assertGreaterEqual(c["runs"], len(acked))
        self.assertEqual(c["runs"], c["replays"])
        # Each replay is there once: sending all again adds none that was acknowledged.
        _, token = self.server.player("After")
        for p in replays:
            status, body, _ = self.server.call("POST", "/v1/runs", read(p), token=token)
            self.assertIn(status, (200, 201))
            if body["run"] in acked:
                self.assertEqual(status, 200)
        distinct = {hashlib.sha256(read(p)).hexdigest()[:32] for p in replays}
        self.assertEqual(counts(self.data)["runs"], len(distinct))
        text = self.server.call("GET", "/metrics")[1].decode()
        self.assertIn("quillop_verify_queue 0", text)

    def test_sigterm_under_load_answers_what_is_in_flight_and_exits_cleanly(self):
        codes = []
        answers = self.load(lambda: codes.append(self.server.terminate()))
        self.assertEqual(codes, [0])
        self.assertTrue(any(l.get("msg") == "stopped" for l in self.server.lines), self.server.lines[-3:])
        # Every answer was a whole one: accepted, or turned away while stopping.
        self.assertTrue(all(a[1] in (200, 201, 503) for a in answers), {a[1] for a in answers})
        acked = {a[2]["run"] for a in answers if a[1] in (200, 201)}
        self.server.start()
        for run in acked:
            self.assertEqual(self.server.call("GET", "/v1/runs/" + run)[0], 200, run)
        self.assertEqual(counts(self.data)["runs"], len({a[2]["run"] for a in answers if a[1] in (200, 201)}))


if __name__ == "__main__":
    unittest.main()
