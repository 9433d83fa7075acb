#!/usr/bin/env python3
"""The game as the online boards' client, against the real quillop-server on 127.0.0.1 and a free
port (started through the server's own test harness), with the game's own headless demo player:
nothing sent before Yes and nothing ever after Never, the outbox across a restart of the game and
of a server that was down, the leaderboard screen on real boards, Watch, and delete.

Needs QUILLOP_BIN and QUILLOP_SERVER_BIN (ctest sets them)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "server", "tests"))
from harness import Server, wait_for  # noqa: E402

GAME = os.environ.get("QUILLOP_BIN", "quillop")
SERVER = os.environ.get("QUILLOP_SERVER_BIN", "quillop-server")
# Headless runs on virtual time; the boards answer on the wall clock, and the demo waits for them.
GAME_SECONDS = 600


def play(data, server_url, *args):
    """Runs the game headless on `data`; (exit code, stdout lines, stderr)."""
    cmd = [GAME, "--headless", "--data-dir", data, "--network", server_url, "--seed", "11"] + list(args)
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=GAME_SECONDS,
                       env=dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy"))
    return p.returncode, p.stdout.splitlines(), p.stderr


def runs_of(lines):
    """(mode, score) of each `run ...` line."""
    out = []
    for l in lines:
        if l.startswith("run "):
            f = dict(kv.split("=") for kv in l.split()[1:])
            out.append((f["mode"], int(f["score"])))
    return out


def requests(server):
    """The paths of the API requests the server logged."""
    return [l.get("path", l.get("target", "")) for l in server.lines if l.get("method")]


def outbox(data):
    d = os.path.join(data, "outbox")
    return sorted(f for f in os.listdir(d) if f.endswith(".qlreplay")) if os.path.isdir(d) else []


class OnlineBoards(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="quillop-online-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def folder(self, name):
        p = os.path.join(self.tmp, name)
        os.makedirs(p, exist_ok=True)
        return p

    def board(self, s, period="all", mode="normal", token=None):
        status, body, _ = s.call("GET", "/v1/boards/%s/%s?top=10" % (mode, period), token=token)
        self.assertEqual(status, 200, body)
        return body

    def test_nothing_is_sent_before_yes_and_nothing_ever_after_never(self):
        with Server(SERVER, self.folder("store")) as s:
            url = "http://127.0.0.1:%d" % s.port
            # Not now: the question comes after the first run with points, and nothing goes out.
            a = self.folder("a")
            code, out, err = play(a, url, "--demo", "--demo-runs", "2", "--demo-miss", "6")
            self.assertEqual(code, 0, err)
            self.assertIn("prompt network answer=no", out)
            self.assertEqual(len(runs_of(out)), 2, out)
            self.assertEqual(requests(s), [], "requests before the player said yes")
            self.assertEqual(outbox(a), [], "runs kept for the boards without a yes")
            # Never, answered in an earlier session: not asked, nothing sent, even with a name at hand.
            b = self.folder("b")
            os.makedirs(os.path.join(b, "documents"), exist_ok=True)
            with open(os.path.join(b, "documents", "online-account.json"), "w") as f:
                json.dump({"consent": "never"}, f)
            code, out, err = play(b, url, "--demo", "--demo-runs", "2", "--demo-miss", "6", "--demo-name", "Bob")
            self.assertEqual(code, 0, err)
            self.assertFalse([l for l in out if l.startswith("prompt network")], out)
            self.assertEqual(requests(s), [], "requests after Never")
            self.assertEqual(self.board(s)["entries"], [])

    def test_yes_puts_the_run_on_the_boards_under_the_typed_name(self):
        with Server(SERVER, self.folder("store")) as s:
            url = "http://127.0.0.1:%d" % s.port
            a = self.folder("a")
            code, out, err = play(a, url, "--demo", "--demo-runs", "1", "--demo-miss", "9", "--demo-name", "Åda")
            self.assertEqual(code, 0, err)
            self.assertIn("prompt network answer=yes", out)
            (mode, score), = runs_of(out)
            self.assertGreater(score, 0)
            for period in ("today", "week", "all"):
                entries = self.board(s, period)["entries"]
                self.assertEqual([(e["name"], e["score"]) for e in entries], [("Åda", score)], period)
            self.assertEqual(outbox(a), [])

    def test_five_runs_played_with_the_server_stopped_arrive_once_each(self):
        store, a = self.folder("store"), self.folder("a")
        s = Server(SERVER, store).start()
        try:
            url = "http://127.0.0.1:%d" % s.port
            code, out, err = play(a, url, "--demo", "--demo-runs", "1", "--demo-miss", "4", "--demo-name", "Ada")
            self.assertEqual(code, 0, err)
            first = runs_of(out)
        finally:
            s.stop()
        # The server is down: five runs wait in the outbox, in order, across the game's restart.
        code, out, err = play(a, url, "--demo", "--demo-runs", "5", "--demo-miss", "3,5,7,9,11")
        self.assertEqual(code, 0, err)
        played = runs_of(out)
        self.assertEqual(len(played), 5, out)
        kept = outbox(a)
        self.assertEqual(len(kept), 5, kept)
        with Server(SERVER, store) as s:
            url = "http://127.0.0.1:%d" % s.port
            # The next start sends them, in order, while a sixth run is played; the demo ends once
            # the boards have everything.
            code, out, err = play(a, url, "--demo", "--demo-runs", "1", "--demo-miss", "6")
            self.assertEqual(code, 0, err)
            sixth = runs_of(out)
            self.assertEqual(outbox(a), [])
            posts = [l for l in s.lines if l.get("method") == "POST" and l.get("path") == "/v1/runs"]
            self.assertEqual([int(l["status"]) for l in posts], [201] * 6,
                             "each of the five once (then the sixth), none twice: %s" % posts)
            best = max(sc for _, sc in first + played + sixth)
            self.assertEqual([(e["name"], e["score"]) for e in self.board(s)["entries"]], [("Ada", best)])

    def test_two_players_see_each_other_and_watch_plays_the_other_run_to_its_score(self):
        with Server(SERVER, self.folder("store")) as s:
            url = "http://127.0.0.1:%d" % s.port
            a, b = self.folder("a"), self.folder("b")
            _, out_a, err = play(a, url, "--demo", "--demo-runs", "1", "--demo-miss", "12", "--demo-name", "Ada")
            _, out_b, err = play(b, url, "--demo", "--demo-runs", "1", "--demo-miss", "7", "--demo-name", "Bob")
            (_, sa), = runs_of(out_a)
            (_, sb), = runs_of(out_b)
            for period in ("today", "week", "all"):
                names = [(e["name"], e["score"]) for e in self.board(s, period)["entries"]]
                self.assertEqual(names, sorted([("Ada", sa), ("Bob", sb)], key=lambda x: -x[1]), period)
            # Bob opens the leaderboard and watches Ada's row (the top one: she scored more).
            self.assertGreater(sa, sb)
            script = os.path.join(self.tmp, "watch.txt")
            with open(script, "w") as f:
                f.write("at 4000 tap 208 28\n"            # the leaderboards button
                        "at 6000 screenshot %s\n"
                        "at 6500 tap 280 150\n" % os.path.join(self.tmp, "board.png"))   # Watch on row 1
            code, out, err = play(b, url, "--script", script, "--run-for", "240000")
            self.assertEqual(code, 0, err)
            watched = [l for l in out if l.startswith("watched ")]
            self.assertEqual(len(watched), 1, out + [err])
            self.assertTrue(watched[0].startswith("watched replay mode=1 score=%d " % sa), watched[0])
            self.assertTrue(watched[0].endswith(" verified"), watched[0])

    def test_delete_removes_the_player_from_the_boards_and_here(self):
        with Server(SERVER, self.folder("store")) as s:
            url = "http://127.0.0.1:%d" % s.port
            a = self.folder("a")
            play(a, url, "--demo", "--demo-runs", "1", "--demo-miss", "5", "--demo-name", "Ada")
            self.assertEqual(len(self.board(s)["entries"]), 1)
            account = os.path.join(a, "documents", "online-account.json")
            with open(account) as f:
                token = json.load(f)["token"]
            # Settings, Delete my online scores, Yes.
            script = os.path.join(self.tmp, "delete.txt")
            with open(script, "w") as f:
                f.write("at 4000 tap 54 490\n"     # the settings button
                        "at 5500 tap 236 532\n"    # Delete my online scores
                        "at 6500 tap 89 337\n"     # Yes
                        "at 9000 screenshot %s\n" % os.path.join(self.tmp, "deleted.png"))
            code, out, err = play(a, url, "--script", script, "--run-for", "60000")
            self.assertEqual(code, 0, err)
            wait_for("the player to be gone from the server",
                     lambda: s.call("GET", "/v1/players/me", token=token)[0] == 401, 30,
                     lambda: s.call("GET", "/v1/players/me", token=token)[:2])
            self.assertEqual(self.board(s)["entries"], [])
            self.assertFalse(os.path.exists(account), "the account is still kept here")
            self.assertEqual(outbox(a), [])

    def test_the_server_serves_the_site_folder_beside_the_api(self):
        site = self.folder("site")
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write("<html>quillop</html>")
        os.makedirs(os.path.join(site, "core"), exist_ok=True)
        with open(os.path.join(site, "core", "quillop.0123.wasm"), "wb") as f:
            f.write(b"\0asm")
        with open(os.path.join(self.tmp, "secret.txt"), "w") as f:
            f.write("not for the page")
        os.symlink(os.path.join(self.tmp, "secret.txt"), os.path.join(site, "link.txt"))
        with Server(SERVER, self.folder("store"), "--site", site) as s:
            status, body, h = s.call("GET", "/")
            self.assertEqual((status, h.get("Content-Type", "").split(";")[0]), (200, "text/html"))
            self.assertEqual(body, b"<html>quillop</html>")
            status, body, h = s.call("GET", "/core/quillop.0123.wasm?v=1")
            self.assertEqual((status, h.get("Content-Type")), (200, "application/wasm"))
            for bad in ("/../secret.txt", "/%2e%2e/secret.txt", "/link.txt", "/.hidden", "/core/", "/nothing.js"):
                status, body, _ = s.call("GET", bad)
                self.assertEqual(status, 404, bad)
            # The API is as it was.
            self.assertEqual(self.board(s)["entries"], [])


if __name__ == "__main__":
    unittest.main()
