#!/usr/bin/env python3
"""Does the replay-between-runs test notice a part of the run's state left out of the run value?

For each member of `game::Run` (read from game/myData.h, so a new member gets its row), a copy
of the source is built in which that member is out of the value: a replay's end does not put it
back (the replay's own value stays) and the run value's == does not compare it. This is what
moving the member from `Run` to `MyData` would do, without rebuilding the whole game for each
member. The test must then fail; the first build, with nothing left out, must pass.

    bench/run_state_mutations.py [--behaviour-only] [WORK_DIR]    (default /tmp/quillop-run-mutations)

--behaviour-only drops the test's part-by-part comparison from the copy, to see which parts
the next run's behaviour alone (draws, colours, flash, statistics) gives away.

Prints one row per member: the member, whether the test failed, and which of its checks saw it.
Takes a while: one small rebuild and one test run per member, two runs at a time (JOBS=N to
change). Builds under taskset when TASKSET is set (e.g. TASKSET=8-14).
"""
import os
import re
import shutil
import subprocess
import sys
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARGS = [a for a in sys.argv[1:] if a != "--behaviour-only"]
BEHAVIOUR_ONLY = "--behaviour-only" in sys.argv[1:]
WORK = ARGS[0] if ARGS else "/tmp/quillop-run-mutations"
TEST = "tests/game/replay_test.cpp"
PART_BY_PART = """    for (const RunPart& p : runParts())
        EXPECT_EQ(p.read(*watched.after), p.read(*watched.before)) << p.name << " is not put back after the replay";
"""
JOBS = int(os.environ.get("JOBS", "2"))
PIN = ["taskset", "-c", os.environ["TASKSET"]] if os.environ.get("TASKSET") else []
FILTER = "ReplayBetweenRuns.*"
HEADER, REPLAYS = "game/myData.h", "game/helpers/replays.cpp"
WHOLE_EQ = "bool operator==(const Run&) const = default;"
RESTORE = "if (saved_) static_cast<Run&>(g.myData) = std::move(*saved_);"


def run_members(header_text):
    """The members of struct Run, in order."""
    body = header_text[header_text.index("struct Run {"):]
    body = body[:body.index("\n};")]
    body = re.sub(r"//[^\n]*", "", body)
    body = body[body.index("{") + 1:]
    members = []
    for stmt in body.split(";"):
        stmt = " ".join(stmt.split())
        if not stmt or "operator==" in stmt:
            continue
        # Declarators split at commas outside brackets.
        parts, depth, cur = [], 0, ""
        for ch in stmt:
            if ch in "<({[":
                depth += 1
            elif ch in ">)}]":
                depth -= 1
            if ch == "," and depth == 0:
                parts.append(cur)
                cur = ""
            else:
                cur += ch
        parts.append(cur)
        first = re.match(r"^(.+?)\s+(\w+)\s*((=|\{).*)?$", parts[0].strip())
        if not first:
            sys.exit("cannot read the declaration: " + stmt)
        members.append(first.group(2))
        for p in parts[1:]:
            m = re.match(r"^(\w+)\s*((=|\{).*)?$", p.strip())
            if not m:
                sys.exit("cannot read the declarator: " + p)
            members.append(m.group(1))
    return members


def put(path, text):
    """Writes only a changed text, so that make rebuilds only what changed."""
    if os.path.exists(path) and open(path).read() == text:
        return
    with open(path, "w") as f:
        f.write(text)


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def replays_source(original, members, left_out):
    if RESTORE not in original:
        sys.exit("the whole restore is not where this script expects it in " + REPLAYS)
    if left_out:
        restore = ("if (saved_) { Run left = g.myData; static_cast<Run&>(g.myData) = std::move(*saved_); "
                   f"g.myData.{left_out} = std::move(left.{left_out}); }}")
    else:
        restore = RESTORE
    compared = [m for m in members if m != left_out]
    eq = "\nnamespace game {\nbool Run::operator==(const Run& o) const {\n    return " + \
        "\n        && ".join(f"{m} == o.{m}" for m in compared) + ";\n}\n}  // namespace game\n"
    return original.replace(RESTORE, restore) + eq


def main():
    header = open(os.path.join(SRC, HEADER)).read()
    if WHOLE_EQ not in header:
        sys.exit("the run value's defaulted == is not where this script expects it in " + HEADER)
    members = run_members(header)
    src, build = os.path.join(WORK, "src"), os.path.join(WORK, "build")
    os.makedirs(WORK, exist_ok=True)
    # The checkout's files as they stand (committed or not); unchanged ones keep their times,
    # so a second run rebuilds only what differs.
    listed = subprocess.run(["git", "-C", SRC, "ls-files", "-co", "--exclude-standard", "-z"], check=True,
                            capture_output=True).stdout.decode().split("\0")
    for rel in filter(None, listed):
        if rel in (HEADER, TEST, REPLAYS):
            continue   # written below, as each build needs them
        a, b = os.path.join(SRC, rel), os.path.join(src, rel)
        if not os.path.isfile(a):
            continue
        if os.path.exists(b) and open(a, "rb").read() == open(b, "rb").read():
            continue
        os.makedirs(os.path.dirname(b), exist_ok=True)
        shutil.copy2(a, b)
    put(os.path.join(src, HEADER), header.replace(WHOLE_EQ, "bool operator==(const Run&) const;"))
    test = open(os.path.join(SRC, TEST)).read()
    if PART_BY_PART not in test:
        sys.exit("the part-by-part comparison is not where this script expects it in " + TEST)
    put(os.path.join(src, TEST), test.replace(PART_BY_PART, "") if BEHAVIOUR_ONLY else test)
    original = open(os.path.join(SRC, REPLAYS)).read()
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        sh(PIN + ["cmake", "-S", src, "-B", build, "-DCMAKE_BUILD_TYPE=Debug", "-DQUILLOP_WERROR=OFF",
                  "-DQUILLOP_SANITIZE=OFF", "-DCMAKE_CXX_FLAGS=-g0"], stdout=subprocess.DEVNULL)
    # Beside the build's own, where the game finds its assets.
    bins = build

    def build_for(left_out):
        put(os.path.join(src, REPLAYS), replays_source(original, members, left_out))
        sh(PIN + ["cmake", "--build", build, "-j3", "--target", "game_tests"], stdout=subprocess.DEVNULL)
        exe = os.path.join(bins, "game_tests-" + (left_out or "whole"))
        shutil.copy2(os.path.join(build, "game_tests"), exe)
        return exe

    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    running = []   # (name, process, log path)
    results = {}

    def reap(block):
        while running and (block or any(p.poll() is not None for _, p, _ in running)):
            for item in list(running):
                name, p, log = item
                if p.poll() is None:
                    continue
                running.remove(item)
                out = open(log).read()
                seen = sorted(set(re.findall(r"^(?:.*?: )?(\w[\w ]*?) is not put back after the replay$", out, re.M)))
                checks = []
                if seen:
                    checks.append("part by part (" + ", ".join(seen) + ")")
                for key, label in [("the run's state after the replay is not", "whole value"),
                                   ("the next run's gates differ", "gates"),
                                   ("the new best's flash differs", "flash colours"),
                                   ("the caterpillar's colours differ", "caterpillar colours"),
                                   ("the statistics after the next run differ", "statistics"),
                                   ("with.rec.seed", "seed"), ("with.rec.pool", "pool"),
                                   ("with.rec.judged", "judged"), ("nothing would show", "fixture")]:
                    if key in out:
                        checks.append(label)
                results[name] = (p.returncode != 0, checks)
            if block and running:
                time.sleep(0.5)
            if not block:
                break

    for left_out in [None] + members:
        exe = build_for(left_out)
        if left_out is None:
            # Nothing left out: the test must pass, or no row below would mean anything.
            whole = subprocess.run(PIN + [exe, "--gtest_filter=" + FILTER], env=env, cwd=WORK,
                                   capture_output=True, text=True)
            if whole.returncode != 0:
                print(whole.stdout[-4000:])
                sys.exit("the test fails with nothing left out")
            results["(nothing left out)"] = (False, [])
            continue
        while len(running) >= JOBS:
            reap(False)
            time.sleep(0.5)
        name = left_out or "(nothing left out)"
        log = exe + ".log"
        running.append((name, subprocess.Popen(PIN + [exe, "--gtest_filter=" + FILTER], env=env, cwd=WORK,
                                               stdout=open(log, "w"), stderr=subprocess.STDOUT), log))
    reap(True)

    print(f"{'member left out':24} test fails  seen by")
    ok = True
    for name in ["(nothing left out)"] + members:
        failed, checks = results[name]
        want = name != "(nothing left out)"
        ok = ok and failed == want
        print(f"{name:24} {'yes' if failed else 'no':10}  {', '.join(checks) or '-'}")
    print("every row as it should be" if ok else "SOME ROWS ARE NOT AS THEY SHOULD BE")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
