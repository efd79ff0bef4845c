#!/usr/bin/env python3
"""A local stand-in for the debrid service's REST API 1.0, over HTTPS on 127.0.0.1.

Commands:
  standin.py start --dir DIR   make a CA and a server certificate, start the
                               server in the background, wait for its port
  standin.py serve --dir DIR   run the server in the foreground
  standin.py stop  --dir DIR   stop the server started by "start"

DIR receives ca.pem (trust it with --cacert), port, other_port (the same
server under a certificate from the same CA issued for "other.invalid", so a
client that checks the host name refuses it), pid, server.log,
requests.jsonl, one JSON object per request received (with "conn", the id of
the connection it came on, and "time", when it arrived in seconds since the
epoch), and connections.jsonl, one JSON object per
connection when it closes: {"conn", "handshake" (the TLS handshake was
completed), "resumed" (it resumed an earlier TLS session), "requests",
"tokens" (the API tokens seen on it)}. The server speaks HTTP/1.1 and keeps
connections open between requests.

Every API token is an account of its own, made on first use, so tests that
run at once never see each other's changes. Tokens starting with "bad" are
refused with 401; those starting with "burst" get 429 with "Retry-After: 1"
for their third and fourth requests, and are served again afterwards; those
starting with "flood" get 429 with "Retry-After: 1" for every request; those
starting with "storm" get 429 without Retry-After for their first request
only; those starting with "wait<N>-" (any number of digits) get 429 with
"Retry-After: <N>" for their first request only, and those starting with
"date<N>-" the same with the HTTP-date form: the first whole second at least N
seconds after the request arrived; those starting with "many" hold 5001 transfers (more than one page);
those starting with "pages" hold 15000 transfers (exactly three full pages of
5000); those starting with "big" list about 60 MiB of downloads in one answer;
those starting with "odd" give new transfers ids that need percent-encoding
in a URL ("N 0001+x"); those starting with "hostile" also hold a transfer
whose name and file path carry terminal escapes (HOSTILE_NAME), and their
account's username is HOSTILE_NAME.

Tokens starting with "states" also hold transfers in several states (queued,
downloading with a fractional progress, magnet_error, magnet_conversion);
those starting with "fetch" hold small downloads whose files the stand-in
serves itself (FETCH_FILES) and a small transfer FT1, and one starting with
"large<N>-" one download of N MiB (the download benchmark's). A transfer
added with "Later" in its name becomes ready at the fourth description after
its files are selected (queued, 25 %, 62.5 %, then downloaded); one with
"Doomed" in its name ends dead at the third.

Like the service, the API refuses a removal sent as anything but DELETE and
an upload of a torrent sent as anything but PUT, with 405.

As the service documents it: form fields (link, magnet, files) are read only
from an application/x-www-form-urlencoded body, path segments and the query
are percent-decoded, and error documents carry the documented error codes.
The account document and the error codes are the canned answers of
tests/data, which the unit tests and the fuzz seeds read as well.

The OAuth2 device flow (/oauth/v2/...), its access tokens on the API and
/disable_access_token live in oauth.py.

Outside the API, /links/<tag>/<kind> answers as the links a user adds do:
a redirect to a magnet link, redirect chains, an HTML page, and torrent files
(the real ones of torrents.py at torrent-<kind>: torrent-v1, torrent-hybrid,
torrent-v2, torrent-trackers, torrent-passkey, and its damaged copies at
torrent-v1-truncated and torrent-v1-garbled),
and hostile-redirect, a redirect whose Location holds terminal escapes,
invalid UTF-8 and a tracker's passkey (HOSTILE_LOCATION).

/dl/[<mode>/]... serves the file of every download link the stand-in hands
out (file_bytes: the same bytes for the same path), with Range requests
answered 206 as the service's download hosts do. The modes: "cut" sends the
headers of the whole file and half of its body, then drops the connection
(a ranged request is served whole); "whole" ignores Range and always sends
the whole file with 200; "slow" sends 64 KiB every 50 ms; "short" sends less
than the size the unrestrict answer gave.
"""
import argparse
import email.utils
import gzip
import hashlib
import json
import math
import os
import re
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauth import OAuth
from torrents import DAMAGED, FIXTURES, bencode

API = "/rest/1.0"
# The service's canned answers, shared with the unit tests and the fuzz seeds.
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def canned(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return json.load(f)


ACCOUNT = canned("account.json")  # the account of every token
ERROR_CODES = canned("errors.json")  # error name -> documented error code
LIFETIME_S = 600  # the server stops by itself after this, even if nobody stops it
IDLE_S = 30  # a kept-alive connection that stays idle this long is closed
BIG_ROWS = 4999  # one page of the "big" downloads, each row about 12.6 KB
FORM = "application/x-www-form-urlencoded"
ASKS_TO_WAIT = re.compile(r"(wait|date)([0-9]+)-")  # tokens whose first request gets 429 with a Retry-After
HASH = "0123456789abcdef0123456789abcdef01234567"
TORRENT_FILES = dict({kind: f.data for kind, f in FIXTURES.items()}, **DAMAGED)  # served at /links/<tag>/torrent-<kind>


# A torrent file without NUL bytes, so it survives being handled as text.
TORRENT_NAME = "Upload.Movie.2021.1080p.mkv"
TORRENT = bencode({"announce": "udp://tracker.example:80", "info": {
    "name": TORRENT_NAME, "length": 734003200, "piece length": 262144, "pieces": b"ABCDEFGHIJKLMNOPQRST"}})

# What a hostile server puts into names: an OSC title change, a CSI clear
# screen, C1 CSI (U+009B), a right-to-left override, a zero-width space and DEL.
HOSTILE_NAME = "Hostile\x1b]0;pwned\x07\x1b[2J\u009b2J\u202egnp.exe\u200b\x7f.mkv"
# The same in a Location header, as raw bytes (invalid UTF-8 included), with
# a credential of a third party in its query.
HOSTILE_LOCATION = (b"/page?n=\x1b]0;pwned\x07\x1b[2J\xc2\x9b\xe2\x80\xae\xff&passkey=SECRET77").decode("latin-1")


# What the download links of a "fetch" account hold: id -> (name, size, mode).
# A mode makes the /dl/ route behave as described above.
FETCH_FILES = {
    "F1": ("Clip.2021.720p.mkv", 3000017, ""),
    "F2": ("Cut.Clip.2021.mkv", 2000003, "cut"),
    "F3": ("Whole.Clip.2021.mkv", 1000003, "whole"),
    "F4": ("Slow.Clip.2021.mkv", 4000037, "slow"),
    "F5": (".hidden/../Evil\x1b]0;x\x07\u202egnp.mkv", 1000, ""),
    "F6": ("Short.Clip.2021.mkv", 5000, "short"),
}
SERVE_MODES = ("cut", "whole", "slow", "short")
SERVED = {}  # /dl/ path -> size, for every download link handed out
SERVED_LOCK = threading.Lock()
MAX_SERVED = 512 * 1024 * 1024  # larger files exist only on paper

# The steps a transfer goes through after its files are selected, one per
# description; the last one stays.
PLANS = {
    "Later": [("queued", 0), ("downloading", 25), ("downloading", 62.5), ("downloaded", 100)],
    "Doomed": [("downloading", 5), ("downloading", 7.5), ("dead", 7.5)],
}


def file_bytes(path, start, end):
    """Bytes start..end-1 of the file at a /dl/ path: a block made from the path, repeated."""
    block = hashlib.sha256(path.encode()).digest() * 128  # 4096 bytes
    first, out = start // len(block), []
    for i in range(first, (end + len(block) - 1) // len(block)):
        out.append(block)
    data = b"".join(out)
    return data[start - first * len(block):end - first * len(block)]


def serve_file(url, size):
    """Registers the file a download link names, so /dl/ serves it."""
    path = urllib.parse.urlsplit(url).path
    if path.startswith("/dl/") and size <= MAX_SERVED:
        with SERVED_LOCK:
            SERVED[path] = size


def encode(doc):
    """A JSON answer as the service sends it: compact, UTF-8."""
    return json.dumps(doc, separators=(",", ":")).encode()


def error_doc(name):
    return {"error": name, "error_code": ERROR_CODES[name]}


def segment(text):
    """A transfer id as one percent-encoded URL path segment."""
    return urllib.parse.quote(text, safe="")


def hoster_link(base, tid, file_id):
    return base + "/hoster/%s/%d" % (segment(tid), file_id)


class Account:
    """One account: its transfers and downloads, as the service would hold them."""

    def __init__(self, token, base):
        self.token = token
        self.base = base
        self.requests = 0
        self.next_id = 1
        self.pages = {}  # encoded list pages, (path, page, limit) -> JSON bytes, until the account changes
        self.torrents = {}
        self.plans = {}  # transfer id -> the steps still to come, one per description
        bulk = 5001 if token.startswith("many") else 15000 if token.startswith("pages") else 0
        if token.startswith("hostile"):
            self.torrents["HOSTILE1"] = self._torrent("HOSTILE1", HOSTILE_NAME, [("/" + HOSTILE_NAME, 1000)], True)
        if bulk:
            for i in range(bulk):
                self.torrents["M%05d" % i] = self._torrent("M%05d" % i, "Bulk.%05d" % i, [("/Bulk.mkv", 1000)], True)
        else:
            self.torrents["SHOW1"] = self._torrent("SHOW1", "Show.S01.1080p", [
                ("/Show.S01E01.1080p.mkv", 1503238553), ("/Show.S01E02.1080p.mkv", 1449551462),
                ("/Show.S01E03.1080p.mkv", 1610612736), ("/Show.S01.nfo", 1024)], True)
            self.torrents["MOVIE2"] = self._torrent("MOVIE2", "Movie.2020.2160p", [
                ("/Movie.2020.2160p.mkv", 21474836480)], True)
        if token.startswith("fetch"):  # a transfer whose file the stand-in serves
            self.torrents["FT1"] = self._torrent("FT1", "Clips.S01", [
                ("/Clips.S01/Clip.S01E01.mkv", 300001), ("/Clips.S01/Clips.nfo", 100)], True)
        if token.startswith("states"):
            for tid, name, status, progress, files in (
                    ("Q1", "Queued.Movie.2019", "queued", 0, [("/Queued.Movie.2019.mkv", 900000000)]),
                    ("B2", "Busy.Show.S02", "downloading", 42.7, [("/Busy.Show.S02E01.mkv", 700000000)]),
                    ("E3", "Broken.Magnet", "magnet_error", 0, []),
                    ("C4", "Converting.Film.2024", "magnet_conversion", 0, [])):
                t = self._torrent(tid, name, files, False)
                t["status"], t["progress"] = status, progress
                self.torrents[tid] = t
        self.downloads = self._big_downloads(base) if token.startswith("big") else \
            self._fetch_downloads(base) if token.startswith("fetch") else \
            self._large_download(base, token) if token.startswith("large") else [
            {"id": "DL1", "filename": "Movie.2020.2160p.mkv", "mimeType": "video/x-matroska",
             "filesize": 21474836480, "link": base + "/hoster/MOVIE2/1", "host": "127.0.0.1", "chunks": 16,
             "download": base + "/dl/DL1/Movie.2020.2160p.mkv", "streamable": 1,
             "generated": "2024-01-01T00:00:00.000Z"},
            {"id": "DL2", "filename": "Show.S01E01.1080p.mkv", "mimeType": "video/x-matroska",
             "filesize": 1503238553, "link": base + "/hoster/SHOW1/1", "host": "127.0.0.1", "chunks": 16,
             "download": base + "/dl/DL2/Show.S01E01.1080p.mkv", "streamable": 1,
             "generated": "2024-01-01T00:00:00.000Z"},
        ]

    @staticmethod
    def _big_downloads(base):
        pad = "x" * 6000
        return [{"id": "B%05d" % i, "filename": "Big.%05d.mkv" % i, "mimeType": "video/x-matroska",
                 "filesize": 1000 + i, "link": base + "/hoster/BIG/%d/%s" % (i, pad), "host": "127.0.0.1",
                 "chunks": 16, "download": base + "/dl/B%05d/%s.mkv" % (i, pad), "streamable": 1,
                 "generated": "2024-01-01T00:00:00.000Z"} for i in range(BIG_ROWS)]

    @staticmethod
    def _fetch_downloads(base):
        rows = []
        for fid, (name, size, mode) in FETCH_FILES.items():
            url = base + "/dl/%s%s/%s" % (mode + "/" if mode else "", fid, segment(name))
            serve_file(url, size - 1000 if mode == "short" else size)
            rows.append({"id": fid, "filename": name, "mimeType": "video/x-matroska", "filesize": size,
                         "link": base + "/hoster/FETCH/" + fid, "host": "127.0.0.1", "chunks": 16, "download": url,
                         "streamable": 1, "generated": "2024-01-01T00:00:00.000Z"})
        return rows

    @staticmethod
    def _large_download(base, token):
        """One file of N MiB, for a token "large<N>-...": what the download benchmark fetches."""
        size = int(token[5:].split("-")[0]) * 1024 * 1024
        url = base + "/dl/L1/Large.File.bin"
        serve_file(url, size)
        return [{"id": "L1", "filename": "Large.File.bin", "mimeType": "application/octet-stream",
                 "filesize": size, "link": base + "/hoster/LARGE/1", "host": "127.0.0.1", "chunks": 16,
                 "download": url, "streamable": 0, "generated": "2024-01-01T00:00:00.000Z"}]

    def describe(self, t):
        """A description of the transfer: the next step of its plan first, if it has one."""
        plan = self.plans.get(t["id"])
        if plan:
            t["status"], t["progress"] = plan.pop(0) if len(plan) > 1 else plan[0]
            self.pages.clear()
            if t["status"] == "downloaded":
                t["links"] = [hoster_link(self.base, t["id"], f["id"]) for f in t["files"] if f["selected"]]
        return t

    def _torrent(self, tid, name, files, selected):
        t = {"id": tid, "filename": name, "original_filename": name, "hash": HASH,
             "bytes": sum(b for _, b in files), "original_bytes": sum(b for _, b in files),
             "host": "127.0.0.1", "split": 2000, "progress": 0, "status": "waiting_files_selection",
             "added": "2024-01-01T00:00:00.000Z",
             "files": [{"id": i + 1, "path": p, "bytes": b, "selected": 0} for i, (p, b) in enumerate(files)],
             "links": []}
        if selected:
            self.select(t, [f["id"] for f in t["files"] if f["path"].endswith(".mkv")])
        return t

    def select(self, t, ids):
        self.pages.clear()
        for f in t["files"]:
            f["selected"] = 1 if f["id"] in ids else 0
        if "Slow" in t["filename"]:
            t["status"], t["progress"] = "downloading", 10
            return
        for marker, steps in PLANS.items():
            if marker in t["filename"]:
                if t["status"] != "downloaded":  # selecting a ready transfer again changes nothing
                    self.plans[t["id"]] = list(steps)
                    t["status"], t["progress"], t["links"] = "queued", 0, []
                return
        t["status"], t["progress"], t["ended"] = "downloaded", 100, "2024-01-01T00:10:00.000Z"
        t["links"] = [hoster_link(self.base, t["id"], f["id"]) for f in t["files"] if f["selected"]]

    def add(self, name, files):
        self.pages.clear()
        tid = ("N %04d+x" if self.token.startswith("odd") else "N%04d") % self.next_id
        self.next_id += 1
        self.torrents[tid] = self._torrent(tid, name, files, False)
        return tid

    def unrestrict(self, link):
        for d in self.downloads:
            if link in (d["download"], d["link"]):
                return self._unrestricted(link, d["filename"], d["filesize"], d["download"])
        for t in self.torrents.values():
            for f in t["files"]:
                if link == hoster_link(self.base, t["id"], f["id"]) and link in t["links"]:
                    name = f["path"].rsplit("/", 1)[-1]
                    url = self.base + "/dl/%s/%d/%s" % (segment(t["id"]), f["id"], name)
                    serve_file(url, f["bytes"])
                    return self._unrestricted(link, name, f["bytes"], url)
        return None

    @staticmethod
    def _unrestricted(link, name, size, download):
        return {"id": "U" + name[:8], "filename": name, "mimeType": "video/x-matroska", "filesize": size,
                "link": link, "host": "127.0.0.1", "chunks": 16, "crc": 1, "download": download, "streamable": 1}


def retry_after(form, seconds):
    """A Retry-After value asking for the given seconds, in the delay-seconds
    form ("wait") or as an HTTP-date ("date") at a whole second."""
    if form == "wait":
        return seconds
    return email.utils.formatdate(math.ceil(time.time() + int(seconds)), usegmt=True)


def files_for(name):
    """What a new transfer holds: a season pack named like Show.S01.1080p holds
    Show.S01E01.1080p.mkv to E03 and a note; one named like
    Show.S01.Specials.1080p holds, in a folder of its name, a special in
    Specials/ listed first (Show.S00E05...), then Show.S01E01.1080p.mkv to E10
    and a note, as scene packs list them; anything else one film, a sample and
    a note (the film being the largest file)."""
    head, season, tail = name.partition(".S01")
    if season and tail.startswith(".Specials"):
        tail = tail[len(".Specials"):]
        folder = "/%s/" % name
        return [(folder + "Specials/%s.S00E05.Behind.The.Scenes%s.mkv" % (head, tail), 300000000)] + \
            [(folder + "%s.S01E%02d%s.mkv" % (head, e, tail), 1400000000 + e) for e in range(1, 11)] + \
            [(folder + "%s.nfo" % name, 900)]
    if season:
        return [("/%s.S01E%02d%s.mkv" % (head, e, tail), 1400000000 + e) for e in (1, 2, 3)] + \
            [("/%s.nfo" % name, 900)]
    return [("/%s.mkv" % name, 2147483648), ("/Sample.mkv", 50000000), ("/%s.nfo" % name, 900)]


class Service:
    def __init__(self, directory, base):
        self.dir = directory
        self.base = base
        self.accounts = {}
        self.oauth = OAuth()
        self.lock = threading.Lock()
        self.log = open(os.path.join(directory, "requests.jsonl"), "a", encoding="utf-8")
        self.conn_log = open(os.path.join(directory, "connections.jsonl"), "a", encoding="utf-8")
        self.connections = 0
        self.stopping = threading.Event()

    def record(self, entry):
        with self.lock:
            self.log.write(json.dumps(entry) + "\n")
            self.log.flush()

    def new_connection(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def record_connection(self, entry):
        with self.lock:
            self.conn_log.write(json.dumps(entry) + "\n")
            self.conn_log.flush()

    def account(self, token):
        if token not in self.accounts:
            self.accounts[token] = Account(token, self.base)
        return self.accounts[token]

    def api(self, method, path, query, body, content_type):
        """Answers one API request: (status, JSON value or None, extra headers).
        path is the path below the API root as sent, its segments still percent-encoded."""
        token = (query.get("auth_token") or [""])[0]
        name = token
        if self.oauth.is_access_token(token):  # an OAuth access token opens its user's account
            name = self.oauth.account_of(token)
        if not name or name.startswith("bad"):
            return 401, error_doc("bad_token"), {}
        if path == "/disable_access_token" and method == "GET":
            self.oauth.disable(token)
            return 204, None, {}
        with self.lock:
            acc = self.account(name)
            acc.requests += 1
            if (token.startswith("burst") and acc.requests in (3, 4)) or token.startswith("flood"):
                return 429, error_doc("too_many_requests"), {"Retry-After": "1"}
            if token.startswith("storm") and acc.requests == 1:
                return 429, error_doc("too_many_requests"), {}
            asks = ASKS_TO_WAIT.match(token)
            if asks and acc.requests == 1:
                return 429, error_doc("too_many_requests"), {"Retry-After": retry_after(*asks.groups())}
            status, doc = self.route(acc, method, path, query, body, content_type)
            return status, doc, {}

    def route(self, acc, method, raw_path, query, body, content_type):
        form = urllib.parse.parse_qs(body.decode("latin-1")) if content_type == FORM else {}

        def param(name):  # a query parameter
            return (query.get(name) or [None])[0]

        def field(name):  # a form field: from the body only, never from the query
            return (form.get(name) or [None])[0]

        # Each segment decoded on its own, so an encoded '/' stays inside its segment.
        parts = [urllib.parse.unquote(p) for p in raw_path.split("/")]
        path = "/".join(parts)
        if path == "/user" and method == "GET":
            return 200, dict(ACCOUNT, username=HOSTILE_NAME) if acc.token.startswith("hostile") else ACCOUNT
        if path in ("/torrents", "/downloads") and method == "GET":
            limit = int(param("limit") or 100)
            page = int(param("page") or 1)
            key = (path, page, limit)
            if key not in acc.pages:  # a page is encoded once while the account stays as it is
                items = list(acc.torrents.values()) if path == "/torrents" else acc.downloads
                items = items[(page - 1) * limit:page * limit]
                if path == "/torrents":
                    items = [{k: t[k] for k in ("id", "filename", "hash", "bytes", "host", "split", "progress",
                                                "status", "added", "links")} for t in items]
                acc.pages[key] = encode(items)
            return 200, acc.pages[key]
        if len(parts) == 4 and parts[1] == "torrents" and parts[2] == "info" and method == "GET":
            t = acc.torrents.get(parts[3])
            return (200, acc.describe(t)) if t else (404, error_doc("unknown_ressource"))
        if path == "/torrents/addMagnet" and method == "POST":
            magnet = field("magnet") or ""
            if not magnet.startswith("magnet:?") or "xt=urn:btih:" not in magnet:
                return 400, error_doc("parameter_missing")
            name = (urllib.parse.parse_qs(magnet[8:]).get("dn") or ["Unnamed"])[0]
            tid = acc.add(name, files_for(name))
            return 201, {"id": tid, "uri": self.base + API + "/torrents/info/" + segment(tid)}
        if path == "/torrents/addTorrent":
            if method != "PUT":  # the raw file is PUT, never POSTed
                return 405, error_doc("method_not_allowed")
            if not body.startswith(b"d") or b"4:info" not in body:
                return 400, error_doc("upload_error")
            tid = acc.add(TORRENT_NAME.rsplit(".", 1)[0], [("/" + TORRENT_NAME, 734003200)])
            return 201, {"id": tid, "uri": self.base + API + "/torrents/info/" + segment(tid)}
        if len(parts) == 4 and parts[1] == "torrents" and parts[2] == "selectFiles" and method == "POST":
            t = acc.torrents.get(parts[3])
            if not t:
                return 404, error_doc("unknown_ressource")
            if "files" not in form:  # the ids travel in the form field "files"
                return 400, error_doc("parameter_missing")
            listed = form["files"][0]
            known = {f["id"] for f in t["files"]}
            try:
                ids = known if listed == "all" else {int(x) for x in listed.split(",")}
            except ValueError:
                return 400, error_doc("parameter_missing")
            if not ids or not ids <= known:
                return 400, error_doc("bad_parameter")
            acc.select(t, ids)
            return 204, None
        if len(parts) == 4 and parts[1] == "torrents" and parts[2] == "delete":
            if method != "DELETE":
                return 405, error_doc("method_not_allowed")
            acc.pages.clear()
            if acc.torrents.pop(parts[3], None) is None:
                return 404, error_doc("unknown_ressource")
            return 204, None
        if path == "/unrestrict/link" and method == "POST":
            link = field("link")
            if not link:
                return 400, error_doc("parameter_missing")
            answer = acc.unrestrict(link)
            return (200, answer) if answer else (503, error_doc("file_unavailable"))
        return 404, error_doc("unknown_method")


def link_answer(path, base):
    """Answers the links a user may add (not the API): (status, headers, body)."""
    parts = path.split("/")  # /links/<tag>/<kind>[/<n>]
    kind = parts[3] if len(parts) > 3 else ""
    if kind == "magnet-redirect":
        return 302, {"Location": "magnet:?xt=urn:btih:%s&dn=Redirected.Movie.2019" % HASH}, b""
    if kind == "torrent":
        return 200, {"Content-Type": "application/x-bittorrent"}, TORRENT
    if kind.startswith("torrent-") and kind[8:] in TORRENT_FILES:
        return 200, {"Content-Type": "application/x-bittorrent"}, TORRENT_FILES[kind[8:]]
    if kind in ("hop", "slow") and len(parts) > 4 and parts[4].isdigit():
        n = int(parts[4])
        if kind == "slow":
            time.sleep(1)  # every hop of a slow chain takes a second
        target = "/".join(parts[:3]) + ("/%s/%d" % (kind, n - 1) if n > 1 else "/magnet-redirect")
        return 302, {"Location": target}, b""  # relative: the client resolves it
    if kind == "hostile-redirect":  # the client sees the bytes only in its own log lines
        return 302, {"Location": "/".join(parts[:3]) + HOSTILE_LOCATION}, b""
    if kind == "ftp-redirect":
        return 302, {"Location": "ftp://127.0.0.1/file.torrent"}, b""
    if kind == "close":  # the client must open a new connection (and a TLS session) next time
        return 200, {"Content-Type": "text/plain", "Connection": "close"}, b"closed"
    if kind == "page":
        return 200, {"Content-Type": "text/html"}, b"<html><body>not a torrent</body></html>"
    return 404, {"Content-Type": "text/plain"}, b"no such link"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keeps connections open between requests
    server_version = "standin/1.0"
    disable_nagle_algorithm = True  # headers and body go out at once, as servers send them
    timeout = IDLE_S

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        super().setup()
        self.conn = self.server.service.new_connection()
        self.handshake = self.resumed = False
        self.tokens = set()
        self.requests = 0

    def handle(self):
        try:
            self.connection.do_handshake()
        except (ssl.SSLError, ConnectionError, OSError):
            return  # a refused handshake or a client gone away
        self.handshake = True
        self.resumed = bool(self.connection.session_reused)
        super().handle()

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass
        self.server.service.record_connection({"conn": self.conn, "handshake": self.handshake,
                                               "resumed": self.resumed, "requests": self.requests,
                                               "tokens": sorted(self.tokens)})

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ssl.SSLError, ConnectionError, OSError):
            self.close_connection = True  # a refused handshake or a client gone away

    def do_GET(self):
        self.answer("GET")

    def do_POST(self):
        self.answer("POST")

    def do_PUT(self):
        self.answer("PUT")

    def do_DELETE(self):
        self.answer("DELETE")

    def answer(self, method):
        service = self.server.service
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        content_type = self.headers.get("Content-Type") or ""
        entry = {"conn": self.conn, "time": time.time(), "method": method, "path": url.path, "query": url.query,
                 "token": (query.get("auth_token") or [""])[0], "content_type": content_type,
                 "body": body.decode("latin-1"), "user_agent": self.headers.get("User-Agent") or "",
                 "accept_encoding": self.headers.get("Accept-Encoding") or ""}
        service.record(entry)
        self.requests += 1
        if entry["token"]:
            self.tokens.add(entry["token"])
        if url.path.startswith(API + "/"):
            status, doc, headers = service.api(method, url.path[len(API):], query, body, content_type)
            headers["Content-Type"] = "application/json"
            data = b"" if doc is None else doc if isinstance(doc, bytes) else encode(doc)
        elif url.path.startswith("/oauth/v2/") or url.path.startswith("/control/"):
            status, doc, headers = service.oauth.answer(method, url.path, query, body, content_type, self.connection)
            headers["Content-Type"] = "application/json"
            data = encode(doc)
        elif url.path.startswith("/dl/") and method == "GET":
            self.download_file(url.path)
            return
        elif url.path.startswith("/links/") and url.path.endswith("/endless"):
            self.endless()
            return
        elif url.path.startswith("/links/"):
            status, headers, data = link_answer(url.path, service.base)
        else:
            status, headers, data = 404, {"Content-Type": "text/plain"}, b"not found"
        if data and "gzip" in entry["accept_encoding"]:
            data = gzip.compress(data, compresslevel=1)
            headers["Content-Encoding"] = "gzip"
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        if status != 204:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if status != 204:
            self.wfile.write(data)


    def download_file(self, path):
        """A download host's answer: the file, or the part a Range request asks for."""
        with SERVED_LOCK:
            size = SERVED.get(path)
        mode = path.split("/")[2]
        if size is None:
            self.send_response(404)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"not found")
            return
        start, end = 0, size
        ranged = self.headers.get("Range", "")
        if ranged.startswith("bytes=") and mode != "whole":
            first, _, last = ranged[6:].partition("-")
            start = int(first or 0)
            end = min(size, int(last) + 1) if last else size
            if start >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
        else:
            ranged = ""
            self.send_response(200)
        self.send_header("Content-Type", "video/x-matroska")
        self.send_header("Accept-Ranges", "none" if mode == "whole" else "bytes")
        self.send_header("Content-Length", str(end - start))
        cut = mode == "cut" and not ranged
        if cut:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        stop = start + (end - start) // 2 if cut else end
        step = 65536 if mode == "slow" else 262144
        try:
            for at in range(start, stop, step):
                self.wfile.write(file_bytes(path, at, min(at + step, stop)))
                if mode == "slow":
                    time.sleep(0.05)
            if cut:
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)  # dropped mid-body
        except OSError:
            self.close_connection = True

    def endless(self):
        """An answer that never ends (until the client goes or the server stops)."""
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b"0123456789abcdef" * 65536
        try:
            while not self.server.service.stopping.is_set():
                self.wfile.write(chunk)
        except OSError:
            pass


def make_certificates(directory):
    """A private CA, a server certificate for 127.0.0.1 and one for
    other.invalid, both signed by it."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=directory, check=True, capture_output=True)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=vorn e2e CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(directory, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    run("req", *ec, "-keyout", "other.key", "-out", "other.csr", "-subj", "/CN=other.invalid")
    with open(os.path.join(directory, "other.ext"), "w") as f:
        f.write("subjectAltName=DNS:other.invalid\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", "other.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "other.pem", "-days", "2", "-extfile", "other.ext")


def tls_server(directory, certificate):
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(directory, certificate + ".pem"), os.path.join(directory, certificate + ".key"))
    # The handshake runs in the request's own thread, so a client that never
    # finishes it cannot hold up the others.
    server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    return server


def write_atomically(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def serve(directory, lifetime):
    server = tls_server(directory, "server")
    port = server.server_address[1]
    server.service = Service(directory, "https://127.0.0.1:%d" % port)
    other = tls_server(directory, "other")  # same service, a certificate for another name
    other.service = server.service

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    for s in (server, other):
        threading.Thread(target=s.serve_forever, daemon=True).start()
    with open(os.path.join(directory, "pid"), "w") as f:
        f.write(str(os.getpid()))
    write_atomically(os.path.join(directory, "other_port"), str(other.server_address[1]))
    write_atomically(os.path.join(directory, "port"), str(port))
    done.wait(lifetime)
    server.service.stopping.set()
    for s in (server, other):
        s.shutdown()
        s.server_close()
    for name in ("port", "other_port", "pid"):
        try:
            os.unlink(os.path.join(directory, name))
        except FileNotFoundError:
            pass


def start(directory, lifetime):
    os.makedirs(directory, exist_ok=True)
    if stop(directory, must_run=False) != 0:
        return 1
    for name in ("port", "other_port", "pid", "requests.jsonl", "connections.jsonl"):
        try:
            os.unlink(os.path.join(directory, name))
        except FileNotFoundError:
            pass
    make_certificates(directory)
    log = open(os.path.join(directory, "server.log"), "w")
    proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", "--dir", directory,
                             "--lifetime", str(lifetime)], stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                            start_new_session=True)
    deadline = time.time() + 30
    while time.time() < deadline:
        if os.path.exists(os.path.join(directory, "port")):
            print("stand-in listening on 127.0.0.1:%s" % open(os.path.join(directory, "port")).read())
            return 0
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    print("stand-in did not start; see %s" % os.path.join(directory, "server.log"), file=sys.stderr)
    return 1


def running(pid):
    """The process exists and is not a zombie waiting for its parent."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


def stop(directory, must_run=True):
    """Stops the server of DIR and waits until it has ended. Fails when it
    does not end, and (must_run) when no server of DIR was running."""
    try:
        pid = int(open(os.path.join(directory, "pid")).read())
    except (FileNotFoundError, ValueError):
        pid = None
    if pid is None or not running(pid):
        if must_run:
            print("stand-in was not running (no live pid in %s)" % directory, file=sys.stderr)
            return 1
        return 0
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    deadline = time.time() + 10
    while time.time() < deadline and running(pid):
        time.sleep(0.05)
    if running(pid):
        print("stand-in (pid %d) did not stop within 10 s" % pid, file=sys.stderr)
        return 1
    print("stand-in stopped")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("command", choices=("start", "serve", "stop"))
    ap.add_argument("--dir", required=True)
    ap.add_argument("--lifetime", type=float, default=LIFETIME_S)
    a = ap.parse_args()
    directory = os.path.abspath(a.dir)
    if a.command == "start":
        return start(directory, a.lifetime)
    if a.command == "stop":
        return stop(directory)
    serve(directory, a.lifetime)
    return 0


if __name__ == "__main__":
    sys.exit(main())
