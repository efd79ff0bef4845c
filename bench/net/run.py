#!/usr/bin/env python3
"""What a user waits for: `vorn` against the HTTPS stand-in behind a delaying
relay, beside the round-trip limit of each command.

Three commands, each run --runs times (median shown), after one run that is
not counted (it warms the caches and makes the stand-in's account):
  validate                   1 request
  ls torrents                3 full pages of 5000 transfers, and the empty
                             fourth page the paging rule then asks for
  add MAGNET --yes           an instant transfer: add, describe, select,
                             describe, unrestrict (5 requests)
  add --full-season ...      episode 10 of a season pack of 10 episodes (and a
                             special listed first), ready at once: the same
                             5 requests, the episode's link alone unrestricted

limit = (1 round trip for TCP + 1 for TLS 1.3 + 1 per request) x round trip,
the least any client needs over one connection; ratio = median / limit
(goal <= 1.3). The same runs without delay give the local cost. The requests
are counted in the stand-in's log; the connections are the relay's accepts,
which are exact since every TCP connection of a run passes through it.

Memory: `vorn --json ls downloads` on the stand-in's largest answer (its big...
accounts: one page of 4999 downloads with long links, about 60 MiB of JSON),
without delay. The peak heap of the whole process (every live block from
malloc, counted by the library given with --heap-preload, which must be a
build without sanitizers) and its peak resident size, each beside the size of
the answer (goal: the peak heap <= 4x the answer). The output is checked to
list every download.

Usage: run.py --vorn BIN --plugin LIB [--heap-preload LIB] [--runs 5] [--delay-ms 20] [--dir DIR]
The stand-in runs from tests/e2e/standin.py in DIR (a temporary folder by
default) and is stopped at the end.
"""
import argparse
import json
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
STANDIN = os.path.join(ROOT, "tests", "e2e", "standin.py")
sys.path.insert(0, HERE)
from relay import Relay  # noqa: E402

HASH = "0123456789abcdef0123456789abcdef01234567"
GOAL = 1.3
MEMORY_GOAL = 4.0  # the peak heap of the largest listing, beside the answer


def token(prefix):
    return "%s-bench-%s" % (prefix, uuid.uuid4().hex[:12])


def request_count(directory, tok):
    with open(os.path.join(directory, "requests.jsonl"), encoding="utf-8") as f:
        return sum(1 for line in f if line.strip() and json.loads(line).get("token") == tok)


class Bench:
    def __init__(self, args, directory, standin_port):
        self.args = args
        self.dir = directory
        self.standin_port = standin_port
        self.magnets = 0

    def command(self, name):
        """The arguments and the token of one run of a command."""
        if name == "validate":
            return ["validate"], self.tok_small
        if name == "ls torrents":
            return ["ls", "torrents"], self.tok_pages
        self.magnets += 1
        if name == "pack":
            return ["add", "magnet:?xt=urn:btih:%s&dn=Bench.Show%d.S01.Specials.1080p" % (HASH, self.magnets), "--yes",
                    "--full-season", "--season", "1", "--episode", "10"], self.tok_small
        return ["add", "magnet:?xt=urn:btih:%s&dn=Bench.Film.%d" % (HASH, self.magnets), "--yes"], self.tok_small

    def run_once(self, name, port):
        args, tok = self.command(name)
        cmd = [self.args.vorn, "--plugin", self.args.plugin, "--host", "127.0.0.1:%d" % port,
               "--cacert", os.path.join(self.dir, "ca.pem"), "--api-key", tok] + args
        env = dict(os.environ, no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
        before = request_count(self.dir, tok)
        start = time.perf_counter()
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, timeout=120)
        seconds = time.perf_counter() - start
        if p.returncode != 0:
            raise SystemExit("%s failed (%d): %s" % (" ".join(args), p.returncode, p.stderr.decode()[-400:]))
        return seconds, request_count(self.dir, tok) - before

    def measure(self, name, delay_s):
        relay = Relay(self.standin_port, delay_s, lifetime_s=self.args.lifetime).start()
        try:
            self.run_once(name, relay.port)  # not counted
            times, conns = [], []
            requests = 0
            for _ in range(self.args.runs):
                accepted = relay.accepted
                seconds, requests = self.run_once(name, relay.port)
                times.append(seconds)
                conns.append(relay.accepted - accepted)
            return statistics.median(times), requests, conns
        finally:
            relay.stop()

    def table(self):
        self.tok_small = token("tok")
        self.tok_pages = token("pages")
        rtt = 2 * self.args.delay_ms / 1000.0
        rows = []
        for name in ("validate", "ls torrents", "add", "pack"):
            median, requests, conns = self.measure(name, rtt / 2)
            local, _, local_conns = self.measure(name, 0.0)
            limit = (2 + requests) * rtt
            rows.append((name, requests, median, limit, local, conns, local_conns))
        return rtt, rows


def answer_size(directory, port, tok):
    """The bytes of the stand-in's /downloads answer for the token, as the plug-in asks for it."""
    ctx = ssl.create_default_context(cafile=os.path.join(directory, "ca.pem"))
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=ctx))
    url = "https://127.0.0.1:%d/rest/1.0/downloads?auth_token=%s&limit=5000&page=1" % (port, tok)
    with opener.open(url, timeout=120) as answer:
        return len(answer.read())


def memory(args, directory, port):
    """(answer bytes, peak heap bytes or None, peak resident bytes) of one
    `vorn --json ls downloads` on the stand-in's largest answer."""
    tok = token("big")
    size = answer_size(directory, port, tok)
    report = os.path.join(directory, "heap-peak")
    env = dict(os.environ, no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
    if args.heap_preload:
        env.update(LD_PRELOAD=os.path.abspath(args.heap_preload), VORN_HEAP_REPORT=report)
    cmd = [args.vorn, "--plugin", args.plugin, "--host", "127.0.0.1:%d" % port,
           "--cacert", os.path.join(directory, "ca.pem"), "--api-key", tok, "--json", "ls", "downloads"]
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.PIPE, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        stderr = p.stderr.read().decode(errors="replace")
        p.stderr.close()
        if p.returncode != 0:
            raise SystemExit("ls downloads failed (%d): %s" % (p.returncode, stderr[-400:]))
        out.seek(0)
        listed = len(json.load(out))
    if listed != 4999:
        raise SystemExit("ls downloads listed %d entries, not 4999" % listed)
    heap = None
    if args.heap_preload:
        with open(report) as f:
            heap = int(f.read())
    return size, heap, usage.ru_maxrss * 1024


def print_memory(size, heap, rss, judge):
    print("\nmemory of `vorn --json ls downloads` on a %.1f MB answer (4999 downloads, no delay)\n" % (size / 1e6))
    print("| figure | value | answer | ratio | goal | met |")
    print("|---|---|---|---|---|---|")
    if heap is None:
        print("| peak heap | not counted (no --heap-preload) | | | ≤ %.1f× | — |" % MEMORY_GOAL)
    else:
        ratio = heap / size
        met = ("met" if ratio <= MEMORY_GOAL else "not met") if judge else "not judged"
        print("| peak heap | %.1f MB | %.1f MB | %.2f× | ≤ %.1f× | %s |" % (heap / 1e6, size / 1e6, ratio, MEMORY_GOAL,
                                                                          met))
    print("| peak resident size | %.1f MB | %.1f MB | %.2f× | report | — |" % (rss / 1e6, size / 1e6, rss / size))
    print("\npeak heap: the most bytes of live blocks from malloc at any moment of the process, all libraries "
          "included; resident size: the kernel's peak RSS of the process.")


def print_table(rtt, rows, judge):
    print("\nround trip: %.0f ms (%.0f ms each way through the relay)\n" % (rtt * 1e3, rtt * 1e3 / 2))
    print("| command | requests | median | limit | ratio | goal | met | no delay (local cost) | connections per run |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, requests, median, limit, local, conns, local_conns in rows:
        ratio = median / limit if limit > 0 else float("nan")
        met = ("met" if ratio <= GOAL else "not met") if judge else "not judged"
        shown = {"add": "add MAGNET --yes",
                 "pack": "add --yes --full-season --season 1 --episode 10 MAGNET"}.get(name, name)
        seen = sorted(set(conns + local_conns))
        print("| `vorn %s` | %d | %.0f ms | %.0f ms | %.2f× | ≤ %.1f× | %s | %.0f ms | %s |" % (
            shown, requests, median * 1e3, limit * 1e3, ratio, GOAL, met, local * 1e3,
            " / ".join(str(c) for c in seen)))
    print("\nlimit = (1 + 1 + requests) × round trip: TCP, TLS 1.3, then one round trip per request on one "
          "connection. Median of the runs; wall time of the whole vorn process. Connections: TCP connections "
          "per run as the relay accepted them (all values seen).")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--vorn", required=True, help="the vorn tool")
    ap.add_argument("--plugin", required=True, help="the plug-in it loads")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--delay-ms", type=float, default=20.0, help="delay in each direction")
    ap.add_argument("--dir", help="the stand-in's folder (default: a temporary one)")
    ap.add_argument("--lifetime", type=float, default=900.0, help="seconds the stand-in and relays live at most")
    ap.add_argument("--no-judge", action="store_true", help="print the figures without judging them (smoke runs)")
    ap.add_argument("--heap-preload", help="the heap-counting library for the memory figure (a build without "
                    "sanitizers); without it only the resident size is measured")
    args = ap.parse_args()
    directory = args.dir or tempfile.mkdtemp(prefix="vorn-net-bench-")
    started = subprocess.run([sys.executable, STANDIN, "start", "--dir", directory, "--lifetime",
                              str(args.lifetime)], capture_output=True, text=True)
    if started.returncode != 0:
        print(started.stdout + started.stderr, file=sys.stderr)
        return 1
    try:
        port = int(open(os.path.join(directory, "port")).read())
        rtt, rows = Bench(args, directory, port).table()
        print_table(rtt, rows, not args.no_judge)
        print_memory(*memory(args, directory, port), not args.no_judge)
    finally:
        subprocess.run([sys.executable, STANDIN, "stop", "--dir", directory], capture_output=True)
        if not args.dir:
            shutil.rmtree(directory, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
