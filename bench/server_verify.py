#!/usr/bin/env python3
"""The server's verification against the game's own check of the same file, in CPU time, for a
30-gate and a 3,000-gate run; and replays verified a second with 1 and 4 workers.

    BUILD=build bench/server_verify.py [RUNS]      (RUNS timed runs of each, 5)

Prints each command's median CPU time (user + system, of the whole process) and the ratio
server / game; then the workers' figures (4 workers should verify at least 3 times what one does).
"""
import os
import resource
import subprocess
import sys
import tempfile

BUILD = os.environ.get("BUILD", "build")
SERVER = os.path.join(BUILD, "server", "quillop-server")
QUILLOP = os.path.join(BUILD, "quillop")


def cpu(cmd, runs):
    times = []
    for i in range(runs + 1):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if i:   # the first is a warm-up
            times.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    times.sort()
    return times[len(times) // 2]


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    work = tempfile.mkdtemp(prefix="quillop-verify-")
    # A demo that lets gate pair 31 fail, then one that lets pair 3001 fail.
    subprocess.run([QUILLOP, "--headless", "--demo", "--seed", "5", "--mode", "1", "--demo-miss", "31,3001",
                    "--demo-runs", "2", "--data-dir", os.path.join(work, "data"), "--save-runs", work],
                   stdout=subprocess.DEVNULL, check=True)
    files = {"30 gates": os.path.join(work, "run-1.qlreplay"), "3000 gates": os.path.join(work, "run-2.qlreplay")}
    for name, f in files.items():
        server = cpu([SERVER, "verify", f], runs)
        game = cpu([QUILLOP, "--headless", "--replay", f], runs)
        print("%-10s (%6d bytes): server verify %.3f s, quillop --headless --replay %.3f s, ratio %.2f"
              % (name, os.path.getsize(f), server, game, server / game))
    rate = {}
    for workers in (1, 4):
        out = subprocess.run([SERVER, "verify", "--workers", str(workers), "--repeat", "200", files["30 gates"]],
                             capture_output=True, text=True, check=True).stdout
        rate[workers] = float(out.split("per_second=")[1].split()[0])
        print(out.strip())
    print("4 workers verify %.2f times what one does" % (rate[4] / rate[1]))


if __name__ == "__main__":
    main()
