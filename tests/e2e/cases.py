#!/usr/bin/env python3
"""End-to-end cases: the vorn tool (and the example host) against the HTTPS
stand-in. Run one group with: cases.py <ClassName>.

Environment: VORN_BIN, VORN_PLUGIN, HOST_BIN, E2E_DIR (the stand-in's folder).
Each case uses tokens of its own, so it sees only its own account and its own
requests, whatever runs beside it.
"""
import http.client
import json
import math
import os
import re
import select
import signal
import ssl
import subprocess
import tempfile
import time
import unicodedata
import unittest
import urllib.error
import urllib.parse
import urllib.request
import uuid

from standin import HOSTILE_NAME
from torrents import DAMAGED, FIXTURES

VORN = os.environ["VORN_BIN"]
PLUGIN = os.environ["VORN_PLUGIN"]
HOST_BIN = os.environ.get("HOST_BIN", "")
DIR = os.environ["E2E_DIR"]
CA = os.path.join(DIR, "ca.pem")
PORT = open(os.path.join(DIR, "port")).read().strip()
HOST = "127.0.0.1:" + PORT
BASE = "https://" + HOST
API = "/rest/1.0"
FORM = "application/x-www-form-urlencoded"
HASH = "0123456789abcdef0123456789abcdef01234567"
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:")


def token(prefix="tok"):
    return "%s-%s" % (prefix, uuid.uuid4().hex[:12])


def enc(value):
    """Percent-encoding as query values are sent: all but letters, digits and -._~"""
    return urllib.parse.quote(value, safe="")


def magnet(name):
    return "magnet:?xt=urn:btih:%s&dn=%s" % (HASH, name)


def log():
    with open(os.path.join(DIR, "requests.jsonl"), encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def requests_of(tok):
    """(method, path, query, content type, body) of every API request made with the token."""
    return [(r["method"], r["path"], r["query"], r["content_type"], r["body"]) for r in log() if r["token"] == tok]


def connections_of(tok, wait_s=5.0):
    """The stand-in's record of every connection that carried the token; waits
    until each connection the token's requests came on has closed."""
    conns = {r["conn"] for r in log() if r["token"] == tok}
    deadline = time.time() + wait_s
    while True:
        with open(os.path.join(DIR, "connections.jsonl"), encoding="utf-8") as f:
            seen = [json.loads(line) for line in f if line.strip()]
        mine = [c for c in seen if c["conn"] in conns]
        if len(mine) == len(conns) or time.time() > deadline:
            return mine
        time.sleep(0.05)


def request_times(tok):
    """When each API request made with the token arrived at the stand-in (seconds since the epoch)."""
    return [r["time"] for r in log() if r["token"] == tok]


def link_requests(tag):
    return [(r["method"], r["path"]) for r in log() if r["path"].startswith("/links/%s/" % tag)]


def require(condition, message):
    """An assert that python -O keeps."""
    if not condition:
        raise AssertionError(message)


def run(cmd, key=None):
    env = dict(os.environ)
    env.pop("VORN_API_KEY", None)
    env["XDG_CONFIG_HOME"] = os.path.join(DIR, "no-login")  # a login stored on this machine never counts
    if key is not None:
        env["VORN_API_KEY"] = key
    p = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=120)
    for mark in SANITIZER_MARKS:
        require(mark not in p.stderr, p.stderr)
    require("Traceback" not in p.stderr and "terminate called" not in p.stderr, p.stderr)
    return p


def vorn(*args, key=None, cacert=True, host=True):
    cmd = [VORN, "--plugin", PLUGIN] + (["--host", HOST] if host else []) + (["--cacert", CA] if cacert else [])
    return run(cmd + list(args), key)


def api(method, path, query, content_type="", body=""):
    return (method, API + path, query, content_type, body)


class Case(unittest.TestCase):
    def assertOneLineError(self, p, status, start):
        self.assertEqual(p.returncode, status, p.stderr)
        lines = p.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, p.stderr)
        self.assertTrue(lines[0].startswith("vorn: " + start), lines[0])


class Validate(Case):
    def test_account_over_https(self):
        tok = token()
        p = vorn("validate", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        for line in ("RuntimeType: REALDEBRID", "Username: e2e-user", "Email: e2e@example.invalid",
                     "Premium: 30 days", "Expiration: 2030-01-01T00:00:00.000Z"):
            self.assertIn(line + "\n", p.stdout)
        self.assertEqual(requests_of(tok), [api("GET", "/user", "auth_token=" + tok)])
        sent = [r for r in log() if r["token"] == tok][0]
        self.assertEqual(sent["user_agent"], "vorn/1.0.0")
        self.assertIn("gzip", sent["accept_encoding"])  # and the stand-in answered compressed

    def test_json_is_the_plugin_answer(self):
        tok = token()
        p = vorn("--json", "validate", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(len(p.stdout.splitlines()), 1)
        answer = json.loads(p.stdout)
        self.assertEqual(list(answer)[:3], ["RuntimeType", "ID", "Username"])
        self.assertEqual(answer["Username"], "e2e-user")

    def test_settings_file_and_overrides(self):
        tok = token()
        with tempfile.TemporaryDirectory() as d:
            cases = [  # settings file, extra arguments, expected ID
                ({"APIKey": tok, "Host": HOST, "ID": "from-file"}, [], "from-file"),
                ({"APIKey": tok, "Host": "wrong.invalid:1", "ID": "x"}, ["--host", HOST], "x"),
                ({"APIKey": "bad-key", "Host": HOST, "ID": "y"}, ["--api-key", tok], "y"),
            ]
            for settings, extra, want_id in cases:
                with self.subTest(settings=settings, extra=extra):
                    path = os.path.join(d, "settings.json")
                    with open(path, "w") as f:
                        json.dump(settings, f)
                    p = run([VORN, "--plugin", PLUGIN, "--cacert", CA, "--settings", path] + extra + ["validate"])
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertIn("ID: %s\n" % want_id, p.stdout)
        self.assertEqual(len(requests_of(tok)), 3)

    def test_wrong_token_is_an_auth_error(self):
        tok = token("bad")
        p = vorn("validate", key=tok)
        self.assertOneLineError(p, 2, "VORN_E_AUTH: user: bad_token (error_code 8, HTTP 401) \u2014 Bad token")
        self.assertNotIn(tok, p.stderr)

    def test_certificate_is_verified(self):
        tok = token()
        p = vorn("validate", key=tok, cacert=False)
        self.assertOneLineError(p, 4, "VORN_E_TRANSPORT: GET %s%s/user?auth_token=***: curl: SSL" % (BASE, API))
        self.assertEqual(requests_of(tok), [])

    def test_certificate_for_another_name_is_refused(self):
        """The stand-in's second port presents a certificate from the same trusted CA issued for other.invalid."""
        tok = token()
        other = "127.0.0.1:" + open(os.path.join(DIR, "other_port")).read().strip()
        p = run([VORN, "--plugin", PLUGIN, "--cacert", CA, "--host", other, "validate"], tok)
        self.assertOneLineError(p, 4, "VORN_E_TRANSPORT: GET https://%s%s/user?auth_token=***: curl: SSL" % (other, API))
        self.assertEqual(requests_of(tok), [])

    def test_verbose_shows_requests_redacted(self):
        tok = token()
        p = vorn("--verbose", "validate", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("> GET %s%s/user?auth_token=***\n< 200," % (BASE, API), p.stderr)
        self.assertNotIn(tok, p.stderr + p.stdout)

    def test_rate_limited_without_retries(self):
        tok = token("flood")
        started = time.monotonic()
        p = vorn("--no-retry", "validate", key=tok)
        self.assertLess(time.monotonic() - started, 0.9)  # no wait at all
        self.assertOneLineError(p, 4, "VORN_E_RATE_LIMITED: user: too_many_requests (error_code 34, HTTP 429) "
                                      "\u2014 Too many requests")
        self.assertEqual(len(requests_of(tok)), 1)


class Listing(Case):
    def test_folders(self):
        tok = token()
        paged = "auth_token=%s&limit=5000&page=1" % tok
        cases = [  # folder, request path, query, some of the rows (in a pipe: tab-separated cells)
            ("torrents", "/torrents", paged, ["4563403775\tdownloaded\t100\tShow.S01.1080p\ttSHOW1",
                                              "21474836480\tdownloaded\t100\tMovie.2020.2160p\ttMOVIE2"]),
            ("downloads", "/downloads", paged,
             ["file\t20.0 GiB\tMovie.2020.2160p.mkv\t%s/dl/DL1/Movie.2020.2160p.mkv" % BASE,
              "file\t1.4 GiB\tShow.S01E01.1080p.mkv\t%s/dl/DL2/Show.S01E01.1080p.mkv" % BASE]),
            ("tSHOW1", "/torrents/info/SHOW1", "auth_token=" + tok,
             ["file\t1.4 GiB\t/Show.S01E01.1080p.mkv\t%s/hoster/SHOW1/1" % BASE, "file\t1.0 KiB\t/Show.S01.nfo\t-"]),
        ]
        for folder, path, query, rows in cases:
            with self.subTest(folder=folder):
                before = len(requests_of(tok))
                p = vorn("ls", folder, key=tok)
                self.assertEqual(p.returncode, 0, p.stderr)
                lines = p.stdout.splitlines()
                for row in rows:
                    self.assertIn(row, lines)
                cells = 5 if folder == "torrents" else 4  # size, status, progress, name, folder
                self.assertTrue(all(len(line.split("\t")) == cells for line in lines), p.stdout)
                self.assertEqual(requests_of(tok)[before:], [api("GET", path, query)])

    def test_root_needs_no_request(self):
        tok = token()
        p = vorn("ls", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, "dir\t-\tdownloads\tdownloads\ndir\t-\ttorrents\ttorrents\n")
        self.assertEqual(requests_of(tok), [])

    def test_json_listing_and_second_page(self):
        tok = token("many")
        p = vorn("--json", "ls", "torrents", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        entries = json.loads(p.stdout)
        self.assertEqual(len(entries), 5001)
        self.assertEqual(entries[0], {"name": "Bulk.00000", "path": "tM00000", "folder": True, "size": 1000,
                                      "id": "tM00000", "locator": "tM00000", "status": "downloaded",
                                      "progress": 100})
        self.assertEqual([r[2] for r in requests_of(tok)],
                         ["auth_token=%s&limit=5000&page=%d" % (tok, n) for n in (1, 2)])

    def test_missing_folders(self):
        tok = token()
        for folder, start in (("tNOPE", "VORN_E_NOT_FOUND: torrents/info: unknown_ressource (error_code 7, HTTP 404) "
                                          "\u2014 Resource not found"),
                              ("nosuch", "VORN_E_INVALID: no such folder: nosuch")):
            with self.subTest(folder=folder):
                self.assertOneLineError(vorn("ls", folder, key=tok), 3 if folder == "tNOPE" else 1, start)


    def test_dot_segments_name_a_transfer(self):
        """A transfer id of . or .. is asked for as that transfer, not merged into the path before it."""
        tok = token()
        for folder, segment in (("t..", "%2E%2E"), ("t.", "%2E")):
            with self.subTest(folder=folder):
                before = len(requests_of(tok))
                p = vorn("ls", folder, key=tok)
                self.assertOneLineError(p, 3, "VORN_E_NOT_FOUND: torrents/info: unknown_ressource (error_code 7, "
                                              "HTTP 404)")
                self.assertEqual(requests_of(tok)[before:], [api("GET", "/torrents/info/" + segment,
                                                                 "auth_token=" + tok)])


class Stream(Case):
    def test_entry_from_a_listing_and_a_bare_link(self):
        tok = token()
        entry = json.loads(vorn("--json", "ls", "downloads", key=tok).stdout)[0]
        link = BASE + "/dl/DL1/Movie.2020.2160p.mkv"
        self.assertEqual(entry["locator"], link)
        unrestrict = api("POST", "/unrestrict/link", "auth_token=" + tok, FORM, "link=" + enc(link))
        for arg in (json.dumps(entry), link):
            with self.subTest(arg=arg):
                before = len(requests_of(tok))
                p = vorn("--json", "stream", arg, key=tok)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(json.loads(p.stdout), {"url": link, "headers": {}, "size": 21474836480,
                                                        "name": "Movie.2020.2160p.mkv"})
                self.assertEqual(requests_of(tok)[before:], [unrestrict])
        p = vorn("stream", link, key=tok)
        self.assertEqual(p.stdout, "url: %s\nheaders: {}\nsize: 21474836480 (20.0 GiB)\nname: Movie.2020.2160p.mkv\n" % link)

    def test_unknown_link_reports_the_service_error(self):
        p = vorn("stream", BASE + "/nothing/here", key=token())
        self.assertOneLineError(p, 4, "VORN_E_TRANSPORT: unrestrict/link: file_unavailable (error_code 24, HTTP 503) "
                                      "\u2014 File unavailable")

    def test_form_fields_only_count_in_the_body(self):
        """The stand-in refuses a form field sent in the query, as the documented service may."""
        tok = token()
        link = BASE + "/dl/DL1/Movie.2020.2160p.mkv"
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                             urllib.request.HTTPSHandler(context=ssl.create_default_context(cafile=CA)))
        cases = [  # path, field, value
            ("/unrestrict/link", "link", link),
            ("/torrents/addMagnet", "magnet", magnet("Query.Movie.2020")),
            ("/torrents/selectFiles/SHOW1", "files", "1"),
        ]
        for path, name, value in cases:
            with self.subTest(path=path):
                query = urllib.parse.urlencode({"auth_token": tok, name: value})
                req = urllib.request.Request(BASE + API + path + "?" + query, data=b"", method="POST",
                                             headers={"Content-Type": FORM})
                with self.assertRaises(urllib.error.HTTPError) as caught:
                    opener.open(req, timeout=30)
                self.assertEqual(caught.exception.code, 400)
                self.assertEqual(json.loads(caught.exception.read()), {"error": "parameter_missing", "error_code": 1})


class Add(Case):
    def test_refused_without_yes(self):
        tok = token()
        p = vorn("add", magnet("Show.S01.720p"), key=tok)
        self.assertOneLineError(p, 6, "VORN_E_WRITES_DISABLED: ")
        self.assertIn("--yes", p.stderr)
        self.assertEqual(requests_of(tok), [])

    def test_season_pack_gives_the_wanted_episode(self):
        tok = token()
        m = magnet("Pack.S01.720p")
        p = vorn("--json", "add", m, "--yes", "--full-season", "--season", "1", "--episode", "2", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        answer = json.loads(p.stdout)
        self.assertEqual(answer["InstantName"], "Pack.S01E02.720p.mkv")
        self.assertEqual(answer["InstantURL"], BASE + "/dl/N0001/2/Pack.S01E02.720p.mkv")
        self.assertEqual(answer["Payload"]["id"], "N0001")
        hoster = BASE + "/hoster/N0001/"
        self.assertEqual(requests_of(tok), [
            api("POST", "/torrents/addMagnet", "auth_token=" + tok, FORM, "magnet=" + enc(m)),
            api("GET", "/torrents/info/N0001", "auth_token=" + tok),
            api("POST", "/torrents/selectFiles/N0001", "auth_token=" + tok, FORM, "files=1,2,3"),
            api("GET", "/torrents/info/N0001", "auth_token=" + tok),
            api("POST", "/unrestrict/link", "auth_token=" + tok, FORM, "link=" + enc(hoster + "2")),
        ])

    def test_token_and_transfer_ids_that_need_encoding(self):
        """A token holding '+', '/' and '&' and transfer ids like "N 0001+x" go through every request."""
        tok = "odd+/&" + uuid.uuid4().hex[:12]
        q = "auth_token=" + enc(tok)
        pack, slow = "N 0001+x", "N 0002+x"
        m = magnet("Pack.S01.720p")
        self.assertEqual(vorn("validate", key=tok).returncode, 0)
        self.assertEqual(vorn("ls", "torrents", key=tok).returncode, 0)
        self.assertEqual(vorn("ls", "downloads", key=tok).returncode, 0)
        p = vorn("--json", "add", m, "--yes", "--full-season", "--season", "1", "--episode", "2", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        answer = json.loads(p.stdout)
        self.assertEqual(answer["Payload"]["id"], pack)
        self.assertEqual(answer["InstantName"], "Pack.S01E02.720p.mkv")
        p = vorn("--json", "ls", "t" + pack, key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(len(json.loads(p.stdout)), 4)
        p = vorn("add", "--yes", "--keep-instant-only", magnet("Slow.Movie.2022"), key=tok)
        self.assertOneLineError(p, 3, "VORN_E_NOT_FOUND: the transfer never became ready and holds no files")

        hoster = BASE + "/hoster/%s/" % enc(pack)
        sent = requests_of(tok)
        self.assertEqual(sent[:9], [
            api("GET", "/user", q),
            api("GET", "/torrents", q + "&limit=5000&page=1"),
            api("GET", "/downloads", q + "&limit=5000&page=1"),
            api("POST", "/torrents/addMagnet", q, FORM, "magnet=" + enc(m)),
            api("GET", "/torrents/info/" + enc(pack), q),
            api("POST", "/torrents/selectFiles/" + enc(pack), q, FORM, "files=1,2,3"),
            api("GET", "/torrents/info/" + enc(pack), q),
            api("POST", "/unrestrict/link", q, FORM, "link=" + enc(hoster + "2")),
            api("GET", "/torrents/info/" + enc(pack), q),
        ])
        # The removal of the slow transfer: its path and token; the verb is the transport's business.
        removal = [r for r in sent if r[1].startswith(API + "/torrents/delete/")]
        self.assertEqual([(r[1], r[2]) for r in removal], [(API + "/torrents/delete/" + enc(slow), q)])
        self.assertEqual(enc(pack), "N%200001%2Bx")

    def test_links_resolved_by_the_transport(self):
        """A redirect to a magnet link comes back as the answer; http redirects are followed up to 5 times."""
        cases = [  # link kind, probe paths
            ("magnet-redirect", ["magnet-redirect"]),
            ("hop/5", ["hop/5", "hop/4", "hop/3", "hop/2", "hop/1", "magnet-redirect"]),
        ]
        for kind, probes in cases:
            with self.subTest(kind=kind):
                tok, tag = token(), uuid.uuid4().hex[:8]
                p = vorn("add", "--yes", "%s/links/%s/%s" % (BASE, tag, kind), key=tok)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn("InstantName: Redirected.Movie.2019.mkv\n", p.stdout)
                self.assertEqual(link_requests(tag), [("GET", "/links/%s/%s" % (tag, x)) for x in probes])
                added = requests_of(tok)[0]
                self.assertEqual((added[0], added[1], added[2], added[3]),
                                 ("POST", API + "/torrents/addMagnet", "auth_token=" + tok, FORM))
                self.assertEqual(added[4], "magnet=" + enc(magnet("Redirected.Movie.2019")))

    def test_link_failures(self):
        for kind, status, start in (
                ("hop/6", 4, "VORN_E_TRANSPORT: GET %s/links/%%s/hop/6: more than 5 redirects" % BASE),
                ("page", 5, "VORN_E_FAILED: Link is not a magnet, a redirect-to-magnet or a torrent file")):
            with self.subTest(kind=kind):
                tok, tag = token(), uuid.uuid4().hex[:8]
                p = vorn("add", "--yes", "%s/links/%s/%s" % (BASE, tag, kind), key=tok)
                self.assertOneLineError(p, status, start.replace("%s", tag))
                self.assertEqual(requests_of(tok), [])

    def test_transfer_not_ready(self):
        for keep in (False, True):
            with self.subTest(keep_instant_only=keep):
                tok = token()
                p = vorn("add", "--yes", magnet("Slow.Movie.2022"), *(["--keep-instant-only"] if keep else []), key=tok)
                self.assertEqual(p.returncode, 3 if keep else 0, p.stderr)  # not ready yet is no failure
                paths = [r[1] for r in requests_of(tok)]
                if keep:
                    self.assertOneLineError(p, 3, "VORN_E_NOT_FOUND: the transfer never became ready and holds no files")
                    removals = [r[0] for r in requests_of(tok) if r[1] == API + "/torrents/delete/N0001"]
                    self.assertEqual(removals, ["DELETE"])
                    self.assertEqual(p.stdout, "")
                else:
                    self.assertEqual(p.stderr, "")
                    self.assertIn("id: tN0001\nstatus: downloading\nprogress: 10%\n", p.stdout)
                    self.assertNotIn(API + "/torrents/delete/N0001", paths)
                    self.assertIn("FallbackPath: /Slow.Movie.2022.mkv\n", p.stdout)
                selected = [r for r in requests_of(tok) if "selectFiles" in r[1]]
                self.assertEqual([r[4] for r in selected], ["files=1"])  # the largest file only


class SeasonPack(Case):
    """A season pack plays its episode in one request per step; a transfer's files
    stream; transfers show how far they are."""

    def test_episode_of_a_pack_that_lists_a_special_first(self):
        tok = token()
        m = magnet("Scene.S01.Specials.1080p")
        p = vorn("--json", "add", "--yes", "--full-season", "--season", "1", "--episode", "5", m, key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        answer = json.loads(p.stdout)
        self.assertEqual(answer["InstantName"], "Scene.S01E05.1080p.mkv")
        self.assertEqual(answer["InstantURL"], BASE + "/dl/N0001/6/Scene.S01E05.1080p.mkv")
        q = "auth_token=" + tok
        self.assertEqual(requests_of(tok), [  # exactly 5: the special's link is never unrestricted
            api("POST", "/torrents/addMagnet", q, FORM, "magnet=" + enc(m)),
            api("GET", "/torrents/info/N0001", q),
            api("POST", "/torrents/selectFiles/N0001", q, FORM, "files=" + ",".join(str(i) for i in range(1, 12))),
            api("GET", "/torrents/info/N0001", q),
            api("POST", "/unrestrict/link", q, FORM, "link=" + enc(BASE + "/hoster/N0001/6")),
        ])

    def test_a_file_of_a_listed_transfer_streams(self):
        tok = token()
        entries = json.loads(vorn("--json", "ls", "tSHOW1", key=tok).stdout)
        self.assertEqual([e.get("locator") for e in entries],
                         [BASE + "/hoster/SHOW1/%d" % i for i in (1, 2, 3)] + [None])
        before = len(requests_of(tok))
        p = vorn("--json", "stream", json.dumps(entries[1]), key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(json.loads(p.stdout), {"url": BASE + "/dl/SHOW1/2/Show.S01E02.1080p.mkv", "headers": {},
                                                "size": 1449551462, "name": "Show.S01E02.1080p.mkv"})
        self.assertEqual(requests_of(tok)[before:], [api("POST", "/unrestrict/link", "auth_token=" + tok, FORM,
                                                         "link=" + enc(BASE + "/hoster/SHOW1/2"))])
        folder = json.loads(vorn("--json", "ls", "torrents", key=tok).stdout)[0]
        for entry in (entries[3], folder):  # the note has no link; a transfer is a folder
            with self.subTest(entry=entry["name"]):
                before = len(requests_of(tok))
                p = vorn("stream", json.dumps(entry), key=tok)
                self.assertOneLineError(p, 3, "VORN_E_NOT_FOUND: entry link is not an http:// or https:// URL")
                self.assertEqual(requests_of(tok)[before:], [])

    def test_transfers_show_status_and_progress(self):
        tok = token()
        self.assertEqual(vorn("add", "--yes", magnet("Slow.Movie.2024"), key=tok).returncode, 0)  # added, not ready
        p = vorn("--json", "ls", "torrents", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        shown = {e["id"]: (e.get("status"), e.get("progress")) for e in json.loads(p.stdout)}
        self.assertEqual(shown, {"tSHOW1": ("downloaded", 100), "tMOVIE2": ("downloaded", 100),
                                 "tN0001": ("downloading", 10)})
        self.assertEqual(list(json.loads(p.stdout)[0])[-3:], ["locator", "status", "progress"])


def magnet_field(request):
    """The "magnet" form field of an addMagnet request (a form body)."""
    _, _, _, content_type, body = request
    fields = urllib.parse.parse_qs(body) if content_type == FORM else {}
    return (fields.get("magnet") or [None])[0]


class Torrents(Case):
    """Real torrent files (binary hashes with NUL bytes) are added as their magnet links."""

    def assertAddedAsMagnet(self, tok, fixture, every_tracker=True):
        """Added once, as the magnet link of the fixture: its btih, its name and
        its trackers in order, all of them or (every_tracker False) the first
        ones, as many as fit in the 3072 bytes of a link."""
        adds = [r for r in requests_of(tok) if r[1].startswith(API + "/torrents/add")]
        self.assertEqual([r[1] for r in adds], [API + "/torrents/addMagnet"])
        link = magnet_field(adds[0])
        self.assertTrue(link.startswith("magnet:?xt=urn:btih:%s&dn=%s&tr=" % (fixture.btih, fixture.name)), link)
        self.assertNotIn("btmh", link)
        trackers = urllib.parse.parse_qs(link[len("magnet:?"):])["tr"]
        if every_tracker:
            self.assertEqual(trackers, fixture.trackers)
        else:
            self.assertLessEqual(len(link), 3072)
            self.assertLess(len(trackers), len(fixture.trackers))
            self.assertEqual(trackers, fixture.trackers[:len(trackers)])
            self.assertGreater(len(link + "&tr=" + enc(fixture.trackers[len(trackers)])), 3072)  # one more would not fit

    def test_torrent_url(self):
        for kind in ("v1", "hybrid", "trackers"):  # a URL's magnet link goes in the body: every tracker stays
            with self.subTest(kind=kind):
                tok, tag = token(), uuid.uuid4().hex[:8]
                p = vorn("add", "%s/links/%s/torrent-%s" % (BASE, tag, kind), "--yes", key=tok)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn("InstantName: %s.mkv\n" % FIXTURES[kind].name, p.stdout)
                self.assertEqual(link_requests(tag), [("GET", "/links/%s/torrent-%s" % (tag, kind))])
                self.assertAddedAsMagnet(tok, FIXTURES[kind])

    def test_local_torrent_file(self):
        with tempfile.TemporaryDirectory() as d:
            for kind in ("v1", "hybrid", "trackers"):
                with self.subTest(kind=kind):
                    path = os.path.join(d, kind + ".torrent")
                    with open(path, "wb") as f:
                        f.write(FIXTURES[kind].data)
                    tok = token()
                    p = vorn("add", path, "--yes", key=tok)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertIn("InstantName: %s.mkv\n" % FIXTURES[kind].name, p.stdout)
                    self.assertAddedAsMagnet(tok, FIXTURES[kind], every_tracker=kind != "trackers")

    def test_torrent_url_that_cannot_be_added(self):
        """Refused in one line before anything is posted, as the same file given by its path is."""
        for kind in ("v2", "v1-truncated", "v1-garbled"):
            with self.subTest(kind=kind):
                tok, tag = token(), uuid.uuid4().hex[:8]
                link = "%s/links/%s/torrent-%s" % (BASE, tag, kind)
                p = vorn("add", link, "--yes", key=tok)
                self.assertOneLineError(p, 1, "VORN_E_INVALID: the torrent at %s cannot be added: " % link)
                if kind == "v2":
                    self.assertIn("a v2-only torrent", p.stderr)
                self.assertEqual(p.stdout, "")
                self.assertEqual(link_requests(tag), [("GET", "/links/%s/torrent-%s" % (tag, kind))])
                self.assertEqual(requests_of(tok), [])

    def test_private_trackers_stay_out_of_verbose_lines(self):
        """The passkey and authkey of a torrent's trackers, local or by URL, reach no line vorn prints."""
        fixture = FIXTURES["passkey"]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "private.torrent")
            with open(path, "wb") as f:
                f.write(fixture.data)
            for link in (path, "%s/links/%s/torrent-passkey" % (BASE, uuid.uuid4().hex[:8])):
                with self.subTest(link=link):
                    tok = token()
                    p = vorn("--verbose", "add", link, "--yes", key=tok)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertNotIn("SECRET", p.stderr + p.stdout)
                    self.assertAddedAsMagnet(tok, fixture)  # the service gets them, of course
                    if link == path:
                        self.assertIn("torrent file %s read as magnet:?xt=urn:btih:%s&dn=%s&tr=https%%3a%%2f%%2f"
                                      "tracker.example%%2fannounce%%3fpasskey%%3d***&tr=" % (path, fixture.btih,
                                                                                           fixture.name), p.stderr)
                        self.assertIn("%3fauthkey%3d***\n", p.stderr)

    def test_local_file_that_is_no_usable_torrent(self):
        with tempfile.TemporaryDirectory() as d:
            cases = [  # file name, content (None: no such file), start of the message after the path
                ("garbled.torrent", DAMAGED["v1-garbled"], " cannot be added: "),
                ("truncated.torrent", DAMAGED["v1-truncated"], " cannot be added: "),
                ("v2only.torrent", FIXTURES["v2"].data, " cannot be added: a v2-only torrent"),
                ("page.html", b"<html><body>not a torrent</body></html>", " cannot be added: not a torrent file"),
                ("missing.torrent", None, ": No such file or directory"),
            ]
            for name, data, message in cases:
                with self.subTest(name=name):
                    path = os.path.join(d, name)
                    if data is not None:
                        with open(path, "wb") as f:
                            f.write(data)
                    tok = token()
                    p = vorn("add", path, "--yes", key=tok)
                    self.assertOneLineError(p, 1, "VORN_E_INVALID: ")
                    self.assertIn(path + message, p.stderr)
                    self.assertEqual(p.stdout, "")
                    self.assertEqual(requests_of(tok), [])


class Connection(Case):
    """What vorn's transport does for the service: the removal verb, one kept-alive
    connection, pacing and 429, one deadline, bounded answers."""

    def test_removal_goes_out_as_delete(self):
        with tempfile.TemporaryDirectory() as d:
            cases = [  # where the API host comes from: settings file members, extra arguments
                ({}, ["--host", HOST]),
                ({"Host": HOST}, []),
                ({"REALDEBRIDHost": HOST}, []),
            ]
            for members, extra in cases:
                with self.subTest(members=members, extra=extra):
                    tok = token()
                    path = os.path.join(d, "settings.json")
                    with open(path, "w") as f:
                        json.dump(dict(APIKey=tok, **members), f)
                    p = run([VORN, "--plugin", PLUGIN, "--cacert", CA, "--settings", path, "--verbose"] + extra +
                            ["add", "--yes", "--keep-instant-only", magnet("Slow.Movie.2023")])
                    self.assertEqual(p.returncode, 3, p.stderr)
                    removal = API + "/torrents/delete/N0001"
                    self.assertEqual([r[0] for r in requests_of(tok) if r[1] == removal], ["DELETE"])
                    self.assertIn("> DELETE %s%s?auth_token=*** (the plug-in's GET of a removal, sent as the "
                                  "documented DELETE)\n< 204, 0 bytes\n" % (BASE, removal), p.stderr)
                    self.assertNotIn(tok, p.stderr)

    def test_five_requests_share_one_connection(self):
        tok = token()
        p = vorn("add", "--yes", magnet("Single.Movie.2021"), key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual([r[1] for r in requests_of(tok)],
                         [API + x for x in ("/torrents/addMagnet", "/torrents/info/N0001",
                                            "/torrents/selectFiles/N0001", "/torrents/info/N0001",
                                            "/unrestrict/link")])
        conns = connections_of(tok)
        self.assertEqual(len(conns), 1, conns)
        self.assertEqual((conns[0]["handshake"], conns[0]["requests"]), (True, 5))

    def test_rate_limit_is_waited_out(self):
        cases = [  # token prefix, runs before the timed one, least seconds waited, requests of the timed run
            ("burst", 2, 1.9, 3),  # two answers of 429 with Retry-After: 1, then served
            ("storm", 0, 0.7, 2),  # one 429 without Retry-After: about a second, give or take a quarter
        ]
        for prefix, before, least, sent in cases:
            with self.subTest(prefix=prefix):
                tok = token(prefix)
                for _ in range(before):
                    self.assertEqual(vorn("validate", key=tok).returncode, 0)
                started = time.monotonic()
                p = vorn("--verbose", "validate", key=tok)
                waited = time.monotonic() - started
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertGreater(waited, least)
                self.assertLess(waited, least + 4)
                self.assertIn("... waiting ", p.stderr)
                self.assertEqual(len(requests_of(tok)), before + sent)

    def test_rate_limit_that_never_ends(self):
        tok = token("flood")
        started = time.monotonic()
        p = vorn("validate", key=tok)
        self.assertGreater(time.monotonic() - started, 2.9)  # three waits of Retry-After: 1
        self.assertOneLineError(p, 4, "VORN_E_RATE_LIMITED: user: too_many_requests (error_code 34, HTTP 429)")
        self.assertEqual(len(requests_of(tok)), 4)  # the first try and three retries

    def test_bad_answers_are_one_line(self):
        cases = [  # extra arguments, link kind, start of the line after the redacted URL, least and most seconds
            (["--timeout", "3"], "slow/5", "timed out: no complete answer within 3 s", 2.5, 6),
            ([], "endless", "answer larger than 64 MiB", 0, 60),
            ([], "ftp-redirect", "redirect to a location that is neither http nor https", 0, 10),
        ]
        for extra, kind, why, least, most in cases:
            with self.subTest(kind=kind):
                tok, tag = token(), uuid.uuid4().hex[:8]
                link = "%s/links/%s/%s" % (BASE, tag, kind)
                started = time.monotonic()
                p = vorn(*extra, "add", "--yes", link, key=tok)
                took = time.monotonic() - started
                self.assertOneLineError(p, 4, "VORN_E_TRANSPORT: GET %s: %s" % (link, why))
                self.assertTrue(least <= took <= most, took)
                self.assertEqual(requests_of(tok), [])

    def test_token_goes_only_to_the_api(self):
        """Over every request the stand-in has seen so far, from every case."""
        for r in log():
            if r["token"] or "auth_token" in r["query"] or "auth_token" in r["body"]:
                self.assertTrue(r["path"].startswith(API + "/"), r)

    def test_standin_refuses_what_the_service_refuses(self):
        tok = token()
        ctx = ssl.create_default_context(cafile=CA)
        c = http.client.HTTPSConnection("127.0.0.1", int(PORT), context=ctx, timeout=10)
        not_allowed = b'{"error":"method_not_allowed","error_code":4}'
        torrent = b"d8:announce3:udp4:infod4:name1:xee"
        cases = [  # method, path, body, content type, status, answer
            ("GET", "/torrents/delete/SHOW1", None, None, 405, not_allowed),
            ("POST", "/torrents/addTorrent", torrent, "application/x-bittorrent", 405, not_allowed),
            ("DELETE", "/torrents/delete/SHOW1", None, None, 204, None),
            ("PUT", "/torrents/addTorrent", torrent, "application/x-bittorrent", 201, None),
        ]
        for method, path, body, ctype, status, answer in cases:
            with self.subTest(method=method, path=path):
                c.request(method, "%s%s?auth_token=%s" % (API, path, tok), body=body,
                          headers={"Content-Type": ctype} if ctype else {})
                r = c.getresponse()
                data = r.read()
                self.assertEqual(r.status, status, data)
                if answer is not None:
                    self.assertEqual(data, answer)
        c.close()
        self.assertEqual(len({r["conn"] for r in log() if r["token"] == tok}), 1)  # kept alive throughout


class RetryAfter(Case):
    """An answer of 429 is retried no sooner than its Retry-After asks, in
    seconds or as an HTTP-date, and handed back at once when that is more than
    60 s, however it is written."""

    def test_retry_comes_no_sooner_than_asked(self):
        for form in ("wait", "date"):
            with self.subTest(form=form):
                tok = token(form + "3")  # the first request: 429 asking for 3 s
                p = vorn("--verbose", "validate", key=tok)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn("as Retry-After asks, then retry 1 of 3\n", p.stderr)
                first, retry = request_times(tok)
                self.assertGreaterEqual(retry - first, 3.0)
                if form == "date":  # the first whole second at least 3 s after the first request
                    self.assertGreaterEqual(retry, math.ceil(first + 3))

    def test_long_waits_are_handed_back_at_once(self):
        for prefix in ("wait61", "wait999999999", "wait1000000000", "wait" + "9" * 30, "date61", "date100000"):
            with self.subTest(prefix=prefix):
                tok = token(prefix)
                started = time.monotonic()
                p = vorn("validate", key=tok)
                self.assertLess(time.monotonic() - started, 2.0)
                self.assertOneLineError(p, 4, "VORN_E_RATE_LIMITED: user: too_many_requests (error_code 34, HTTP 429)")
                self.assertEqual(len(requests_of(tok)), 1)


class BadInput(Case):
    def test_one_line_and_a_status(self):
        with tempfile.TemporaryDirectory() as d:
            not_json = os.path.join(d, "settings.txt")
            with open(not_json, "w") as f:
                f.write("APIKey=1\n")
            tok = token()
            cases = [  # arguments, key in the environment, status, start of the line after "vorn: "
                (["frob"], tok, 1, "usage: unknown command: frob"),
                ([], tok, 1, "usage: "),
                (["ls", "a", "b"], tok, 1, "usage: "),
                (["validate"], None, 1, "VORN_E_INVALID: no account key"),
                (["--settings", os.path.join(d, "missing.json"), "validate"], tok, 1,
                 "VORN_E_INVALID: cannot read the settings file"),
                (["--settings", d, "validate"], tok, 1, "VORN_E_INVALID: cannot read the settings file"),
                (["--settings", not_json, "validate"], tok, 1, "VORN_E_INVALID: settings are not a JSON object"),
                (["stream", "{oops"], tok, 1, "VORN_E_INVALID: entry is not a JSON object"),
                (["stream", "hello"], tok, 1, "VORN_E_INVALID: ENTRY is neither"),
                (["add", magnet("X"), "--season", "two"], tok, 1, "usage: "),
                (["--cacert", os.path.join(d, "none.pem"), "validate"], tok, 1, "usage: "),
                (["--plugin", os.path.join(d, "libnone.so"), "validate"], tok, 5, "plugin: cannot load the plug-in"),
            ]
            for args, key, status, start in cases:
                with self.subTest(args=args):
                    p = run([VORN, "--plugin", PLUGIN, "--host", HOST] + args, key)
                    self.assertOneLineError(p, status, start)
                    self.assertEqual(p.stdout, "")
            self.assertEqual(requests_of(tok), [])

    def test_help_for_every_command(self):
        for cmd in ([], ["validate"], ["ls"], ["info"], ["stream"], ["get"], ["add"], ["rm"], ["demo"], ["help"],
                    ["version"]):
            with self.subTest(cmd=cmd):
                p = run([VORN] + cmd + ["--help"])
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn("Usage: vorn", p.stdout)


def run_on_terminal(cmd, key=None, env_extra=None):
    """Runs cmd with standard output and standard error on a pseudo-terminal
    (so isatty is true for both); returns (status, the bytes the terminal got)."""
    env = dict(os.environ)
    env.pop("VORN_API_KEY", None)
    env.pop("NO_COLOR", None)
    env["TERM"] = "xterm"
    if key is not None:
        env["VORN_API_KEY"] = key
    env.update(env_extra or {})
    master, slave = os.openpty()
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave, env=env)
    os.close(slave)
    got = b""
    deadline = time.time() + 120
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 1.0)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every writer has closed the terminal
            break
        if not chunk:
            break
        got += chunk
    os.close(master)
    status = p.wait(timeout=30)
    for mark in SANITIZER_MARKS:
        require(mark.encode() not in got, got)
    return status, got


OUR_COLOURS = re.compile(rb"\x1b\[[0-9;]*m")


def raw_hazards(data):
    """The characters in the bytes a terminal received that it would obey or
    hide: controls (but the line ends a terminal adds), invisible format
    characters, and bytes that are not UTF-8."""
    text = data.decode("utf-8", errors="surrogateescape")
    return [c for c in text if c not in "\r\n" and (unicodedata.category(c) in ("Cc", "Cf", "Cs", "Zl", "Zp"))]


HOSTILE_SHOWN = "Hostile\\x1b]0;pwned\\x07\\x1b[2J\\u009b2J\\u202egnp.exe\\u200b\\x7f.mkv"


class Terminal(Case):
    """What a hostile server sends reaches a terminal only as visible escapes;
    on a terminal a listing is a table, in a pipe rows of cells."""

    def vorn_on_terminal(self, *args, key=None, env_extra=None):
        return run_on_terminal([VORN, "--plugin", PLUGIN, "--host", HOST, "--cacert", CA] + list(args), key,
                               env_extra)

    def test_hostile_listing_on_a_terminal(self):
        tok = token("hostile")
        for env_extra, coloured in (({}, True), ({"NO_COLOR": "1"}, False), ({"NO_COLOR": ""}, True),
                                    ({"TERM": "dumb"}, False)):
            with self.subTest(env=env_extra):
                status, got = self.vorn_on_terminal("ls", "torrents", key=tok, env_extra=env_extra)
                self.assertEqual(status, 0, got)
                self.assertEqual(bool(OUR_COLOURS.search(got)), coloured, got)
                plain = OUR_COLOURS.sub(b"", got)
                self.assertEqual(raw_hazards(plain), [], got)
                lines = plain.decode().split("\r\n")
                self.assertTrue(lines[0].startswith("    SIZE  STATUS      PROGRESS  NAME"), got)
                self.assertIn("  1000 B  downloaded      100%%  %s  tHOSTILE1" % HOSTILE_SHOWN, lines)
                self.assertIn("3 entries", lines)
                if coloured:  # only the header and the count line are styled
                    self.assertTrue(got.startswith(b"\x1b[1m    SIZE"), got)
                    self.assertIn(b"\x1b[2m3 entries\x1b[0m", got)

    def test_hostile_objects_as_key_value_lines(self):
        """validate, stream and add print their answer as key: value lines; names
        and links a hostile server sent reach the terminal only as visible escapes."""
        tok = token("hostile")
        file_link = BASE + "/dl/HOSTILE1/1/" + HOSTILE_SHOWN
        added = BASE + "/dl/N0001/1/" + HOSTILE_SHOWN + ".mkv"
        cases = [  # arguments, lines the terminal shows
            (["validate"], ["Username: " + HOSTILE_SHOWN]),
            (["stream", BASE + "/hoster/HOSTILE1/1"], ["url: " + file_link, "name: " + HOSTILE_SHOWN]),
            (["add", "--yes", magnet(enc(HOSTILE_NAME))],
             ["InstantURL: " + added, "InstantName: %s.mkv" % HOSTILE_SHOWN]),
        ]
        for args, shown in cases:
            with self.subTest(command=args[0]):
                status, got = self.vorn_on_terminal(*args, key=tok)
                self.assertEqual(status, 0, got)
                self.assertEqual(raw_hazards(got), [], got)
                lines = got.decode().split("\r\n")
                for line in shown:
                    self.assertIn(line, lines)

    def test_hostile_listing_in_a_pipe_and_as_json(self):
        tok = token("hostile")
        p = vorn("ls", "torrents", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.splitlines(), ["1000\tdownloaded\t100\t%s\ttHOSTILE1" % HOSTILE_SHOWN,
                                                 "4563403775\tdownloaded\t100\tShow.S01.1080p\ttSHOW1",
                                                 "21474836480\tdownloaded\t100\tMovie.2020.2160p\ttMOVIE2"])
        p = vorn("ls", "tHOSTILE1", key=tok)
        self.assertEqual(p.stdout, "file\t1000 B\t/%s\t%s/hoster/HOSTILE1/1\n" % (HOSTILE_SHOWN, BASE))
        p = run([VORN, "--plugin", PLUGIN, "--host", HOST, "--cacert", CA, "--json", "ls", "torrents"], tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(raw_hazards(p.stdout.encode()), [], p.stdout)
        self.assertEqual(json.loads(p.stdout)[0]["name"], HOSTILE_NAME)  # the same value, every character kept
        self.assertIn(r'"name":"Hostile\u001b]0;pwned\u0007\u001b[2J\u009b2J\u202egnp.exe\u200b\u007f.mkv"', p.stdout)

    def test_hostile_location_through_verbose(self):
        tag = uuid.uuid4().hex[:8]
        status, got = self.vorn_on_terminal("--verbose", "add", "--yes", "%s/links/%s/hostile-redirect" % (BASE, tag),
                                            key=token())
        self.assertEqual(status, 4, got)
        self.assertEqual(raw_hazards(got), [], got)
        self.assertNotIn(b"\x1b", got)
        self.assertNotIn(b"SECRET77", got)
        lines = got.decode().split("\r\n")
        self.assertIn("< 302, redirect to a location that is not a valid URL: /links/%s/page?n=\\x1b]0;pwned\\x07"
                      "\\x1b[2J\\u009b\\u202e\\xff&passkey=***" % tag, lines)
        self.assertIn("vorn: VORN_E_TRANSPORT: GET %s/links/%s/hostile-redirect: redirect to a location that is not "
                      "a valid URL" % (BASE, tag), lines)
        self.assertEqual(link_requests(tag), [("GET", "/links/%s/hostile-redirect" % tag)])

    def test_credentials_of_links_are_masked(self):
        cases = [  # the link's query, as sent and as shown
            ("PassKey=SECRET1&sig=SECRET2&x=1", "passkey=***&sig=***&x=1"),
            ("authkey=SECRET1&torrent_pass=SECRET2&secret=SECRET3&client_secret=SECRET4&X-Amz-Signature=SECRET5"
             "&pass=SECRET6&rsskey=SECRET7&x=1",
             "authkey=***&torrent_pass=***&secret=***&client_secret=***&x-amz-signature=***&pass=***&rsskey=***&x=1"),
        ]
        for query, shown in cases:
            with self.subTest(query=query):
                tok, tag = token(), uuid.uuid4().hex[:8]
                link = "%s/links/%s/hop/6?%s" % (BASE, tag, query)
                p = vorn("--verbose", "add", "--yes", link, key=tok)
                self.assertEqual(p.returncode, 4, p.stderr)
                self.assertNotIn("SECRET", p.stderr)
                self.assertIn("> GET %s/links/%s/hop/6?%s\n" % (BASE, tag, shown), p.stderr)
                self.assertTrue(p.stderr.endswith("vorn: VORN_E_TRANSPORT: GET %s/links/%s/hop/6?%s: more than 5 "
                                                  "redirects\n" % (BASE, tag, shown)), p.stderr)


class Output(Case):
    """A failed write is a failure; a reader that goes away is not."""

    def test_full_disk(self):
        tok = token("many")
        cases = [  # arguments
            ["ls", "torrents"],  # about 130 KB, many buffers
            ["--json", "ls", "torrents"],
            ["validate"],
            ["--help"],
        ]
        for args in cases:
            with self.subTest(args=args):
                with open("/dev/full", "w") as full:
                    p = subprocess.run([VORN, "--plugin", PLUGIN, "--host", HOST, "--cacert", CA, "--api-key", tok] +
                                       args, stdout=full, stderr=subprocess.PIPE, text=True, timeout=120)
                self.assertEqual(p.returncode, 5, p.stderr)
                self.assertEqual(p.stderr, "vorn: output: cannot write to standard output: No space left on device\n")

    def test_closed_pipe_ends_quietly(self):
        tok = token("many")
        cmd = [VORN, "--plugin", PLUGIN, "--host", HOST, "--cacert", CA, "--api-key", tok, "ls", "torrents"]
        p = subprocess.run(["bash", "-c", 'set -o pipefail; "$@" | head -1', "vorn"] + cmd, capture_output=True,
                           text=True, timeout=120)
        self.assertEqual(p.stdout, "1000\tdownloaded\t100\tBulk.00000\ttM00000\n")
        self.assertEqual(p.stderr, "")
        self.assertEqual(p.returncode, 128 + signal.SIGPIPE)  # as cat and ls end


class InputChecks(Case):
    """Each bad input is one line and status 1, and nothing is sent."""

    def test_bad_input_sends_nothing(self):
        tag = uuid.uuid4().hex[:8]
        good = magnet("Checked.Movie.2020")
        with tempfile.TemporaryDirectory() as d:
            missing = os.path.join(d, "missing.pem")
            not_pem = os.path.join(d, "ca.txt")
            with open(not_pem, "w") as f:
                f.write("not a certificate\n")
            cases = [  # arguments, start of the line after "vorn: "
                (["add", "--yes", "magnet:?xt=urn:btih:12345"], "VORN_E_INVALID: LINK is not a valid magnet link: "),
                (["add", "--yes", "magnet:?xt=urn:btih:" + "g" * 40], "VORN_E_INVALID: LINK is not a valid magnet "),
                (["add", "--yes", "magnet:?dn=Movie"], "VORN_E_INVALID: LINK is not a valid magnet link: it has no "),
                (["add", "--yes", "magnet:xt=urn:btih:" + HASH], "VORN_E_INVALID: LINK is not a valid magnet link: "),
                (["add", "--yes", "ftp://127.0.0.1/links/%s/x.torrent" % tag], "VORN_E_INVALID: LINK's scheme is ftp"),
                (["add", "--yes", "https:///links/%s/torrent" % tag],
                 "VORN_E_INVALID: LINK is not a valid http(s) URL: it has no host"),
                (["add", "--yes", "https//127.0.0.1/links/%s/torrent" % tag], "VORN_E_INVALID: cannot read the torrent "),
                (["add", "--yes", "--season", "1", good], "usage: --season requires --full-season"),
                (["add", "--yes", "--episode", "2", good], "usage: --episode requires --full-season"),
                (["add", "--yes", "--full-season", "--episode", "2", good], "usage: --episode requires --season"),
                (["add", "--yes", "--full-season", "--season", "1", good], "usage: --season requires --episode"),
                (["add", "--yes", "--full-season", "--episode", "0", good],
                 "usage: --episode: must be a whole number of 1 or more, not 0"),
                (["add", "--yes", "--full-season", "--season", "-1", "--episode", "1", good],
                 "usage: --season: must be a whole number of 1 or more, not -1"),
                (["--host", "https://" + HOST, "validate"], "usage: --host: give the host alone, without a scheme"),
                (["--host", "me@" + HOST, "validate"], "usage: --host: give the host alone, without user information"),
                (["--host", HOST + "/rest/1.0", "validate"], "usage: --host: give the host alone, without a path"),
                (["--host", "127.0.0.1:0", "validate"], "usage: --host: the port must be a number from 1 to 65535"),
                (["--host", "127.0.0.1:65536", "validate"], "usage: --host: the port must be a number from 1 to 65535"),
                (["--host", "127.0.0.1:", "validate"], "usage: --host: the port must be a number from 1 to 65535"),
                (["--host", "bad_host", "validate"], "usage: --host: not a host name, an IPv4 address or a bracketed"),
                (["--host", "300.0.0.1", "validate"], "usage: --host: not a host name, an IPv4 address or a bracketed"),
                (["--host", "::1", "validate"], "usage: --host: write an IPv6 address in brackets"),
                (["--cacert", missing, "validate"], "usage: --cacert: cannot read %s: No such file or directory" % missing),
                (["--cacert", d, "validate"], "usage: --cacert: cannot read %s: it is a directory" % d),
                (["--cacert", not_pem, "validate"], "usage: --cacert: %s holds no PEM certificate" % not_pem),
                (["frob"], "usage: unknown command: frob"),
                (["--frob", "validate"], "usage: The following argument was not expected: --frob"),
                (["add", "--frob", good], "usage: The following argument was not expected: --frob"),
            ]
            for args, start in cases:
                with self.subTest(args=args):
                    tok = token()
                    p = vorn(*args, key=tok)
                    self.assertOneLineError(p, 1, start)
                    self.assertEqual(p.stdout, "")
                    self.assertEqual(requests_of(tok), [])
        self.assertEqual(link_requests(tag), [])

    def test_good_forms_are_accepted(self):
        """No less than the plug-in takes: any case, a base32 info-hash, a host with or without a port."""
        base32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"
        cases = [  # arguments before the command, LINK, the magnet field sent
            ([], "MAGNET:?XT=URN:BTIH:%s&dn=Upper.Movie.2020" % HASH.upper(),
             "magnet:?xt=urn:btih:%s&dn=Upper.Movie.2020" % HASH.upper()),
            ([], "magnet:?dn=Base32.Movie.2020&xt=urn:btih:%s" % base32.lower(),
             "magnet:?dn=Base32.Movie.2020&xt=urn:btih:%s" % base32.lower()),
        ]
        for extra, link, sent in cases:
            with self.subTest(link=link):
                tok = token()
                p = vorn(*extra, "add", "--yes", link, key=tok)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(magnet_field(requests_of(tok)[0]), sent)


class Demo(Case):
    def test_tour(self):
        p = run([VORN, "--plugin", PLUGIN, "demo"])
        self.assertEqual(p.returncode, 0, p.stderr)
        steps = [line for line in p.stdout.splitlines() if line[:2] in ("1.", "2.", "3.", "4.", "5.", "6.", "7.")]
        self.assertEqual(len(steps), 7, p.stdout)
        self.assertIn("InstantName: Demo.Show.S01E02.1080p.mkv\n", p.stdout)


class Example(Case):
    def setUp(self):
        self.assertTrue(HOST_BIN and os.access(HOST_BIN, os.X_OK), "no example host at HOST_BIN=%r" % HOST_BIN)

    def test_lists_a_folder(self):
        tok = token()
        settings = json.dumps({"APIKey": tok, "Host": HOST})
        p = run([HOST_BIN, PLUGIN, settings, "torrents", CA])
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn('"name":"Show.S01.1080p"', p.stdout)
        self.assertEqual([r[1] for r in requests_of(tok)], [API + "/torrents"])

    def test_bad_settings(self):
        p = run([HOST_BIN, PLUGIN, "not json", "torrents", CA])
        self.assertEqual(p.returncode, 1)
        self.assertIn('{"error":"settings are not a JSON object"}', p.stderr)


if __name__ == "__main__":
    unittest.main()
