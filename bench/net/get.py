#!/usr/bin/env python3
"""What `vorn get` costs beside `curl -o`: both fetch the same file of
--size-mb MiB (200 by default) from the HTTPS stand-in on this machine, in
the same run, alternately, --runs times each (9 by default) after one run of
each that is not counted. vorn's time is its whole process: the unrestrict request that
gives the file's URL, the download into FILE.part, the size check, the flush
to disk and the rename; curl's is `curl -s -o FILE URL`. Both write into the
same folder. Throughput = size / wall time. Each vorn run is paired with the
curl run right after it, so that both meet the same load of a shared
machine; ratio = the median over the pairs of vorn's throughput / curl's
(goal >= 0.9).

Usage: get.py --vorn BIN --plugin LIB [--runs 9] [--size-mb 200] [--dir DIR] [--no-judge]
(bash bench/net/run.sh get builds an optimised vorn and runs it.)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e", "standin.py")
GOAL = 0.9


def timed(cmd, env):
    start = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, timeout=600)
    seconds = time.perf_counter() - start
    if p.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (cmd[0], p.returncode, p.stderr.decode()[-400:]))
    return seconds


def measure(args, directory, out):
    port = open(os.path.join(directory, "port")).read().strip()
    base = "https://127.0.0.1:" + port
    url = base + "/dl/L1/Large.File.bin"
    ca = os.path.join(directory, "ca.pem")
    tok = "large%d-bench-%s" % (args.size_mb, uuid.uuid4().hex[:12])
    env = dict(os.environ, no_proxy="127.0.0.1", NO_PROXY="127.0.0.1", VORN_API_KEY=tok)
    vorn = [args.vorn, "--plugin", args.plugin, "--host", "127.0.0.1:" + port, "--cacert", ca]
    subprocess.run(vorn + ["ls", "downloads"], check=True, env=env, stdout=subprocess.DEVNULL)  # the account
    target = os.path.join(out, "file.bin")
    runs = {
        "vorn": vorn + ["get", "--force", "-o", target, url],
        "curl": ["curl", "-s", "--fail", "--cacert", ca, "-o", target, url],
    }
    times = {name: [] for name in runs}
    for i in range(args.runs + 1):
        for name, cmd in runs.items():
            if os.path.exists(target):
                os.unlink(target)
            seconds = timed(cmd, env)
            if os.path.getsize(target) != args.size_mb * 1024 * 1024:
                raise SystemExit("%s wrote %d bytes" % (name, os.path.getsize(target)))
            if i > 0:  # the first of each is not counted
                times[name].append(seconds)
    ratio = statistics.median(c / v for v, c in zip(times["vorn"], times["curl"]))
    return {name: statistics.median(t) for name, t in times.items()}, ratio


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--vorn", required=True)
    ap.add_argument("--plugin", required=True)
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--size-mb", type=int, default=200)
    ap.add_argument("--dir", help="the stand-in's folder (default: a temporary one)")
    ap.add_argument("--no-judge", action="store_true", help="print the figures without judging them (smoke runs)")
    args = ap.parse_args()
    directory = args.dir or tempfile.mkdtemp(prefix="vorn-get-bench-")
    out = tempfile.mkdtemp(prefix="vorn-get-bench-out-")
    started = subprocess.run([sys.executable, STANDIN, "start", "--dir", directory, "--lifetime", "1800"],
                             capture_output=True, text=True)
    if started.returncode != 0:
        print(started.stdout + started.stderr, file=sys.stderr)
        return 1
    try:
        median, ratio = measure(args, directory, out)
    finally:
        subprocess.run([sys.executable, STANDIN, "stop", "--dir", directory], capture_output=True)
        shutil.rmtree(out, ignore_errors=True)
        if not args.dir:
            shutil.rmtree(directory, ignore_errors=True)
    size = args.size_mb * 1024 * 1024
    rate = {name: size / seconds / 1e6 for name, seconds in median.items()}
    met = ("met" if ratio >= GOAL else "not met") if not args.no_judge else "not judged"
    print("| file | vorn get (median) | curl -o (median) | ratio | goal | met |")
    print("|---|---|---|---|---|---|")
    print("| %d MiB over HTTPS from 127.0.0.1 | %.2f s, %.0f MB/s | %.2f s, %.0f MB/s | %.2f | >= %.1f | %s |" % (
        args.size_mb, median["vorn"], rate["vorn"], median["curl"], rate["curl"], ratio, GOAL, met))
    print("\n%d runs of each, alternately, after one of each not counted; wall time of the whole process; the "
          "ratio is the median of the %d pairs' ratios." % (args.runs, args.runs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
