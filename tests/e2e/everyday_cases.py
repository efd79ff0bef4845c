#!/usr/bin/env python3
"""End-to-end cases of everyday use against the HTTPS stand-in: seeing the
transfers (ls torrents, info), removing them (rm), adding and waiting (add
with several links, --wait, a whole pack), fetching files to disk (get), and
finding one's way (help, version, "did you mean"), some on a pseudo-terminal.
Run one group with: everyday_cases.py <ClassName>.
"""
import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from cases import (API, BASE, CA, FORM, HOST, PLUGIN, SANITIZER_MARKS, VORN, Case, enc, log, magnet,
                   raw_hazards, requests_of, run, run_on_terminal, token, vorn)
from standin import FETCH_FILES, file_bytes

COLOURS = re.compile(rb"\x1b\[[0-9;]*m")


def add_requests(tok):
    return [r for r in requests_of(tok) if r[1] == API + "/torrents/addMagnet"]


def fetch_link(fid):
    name, _, mode = FETCH_FILES[fid]
    return "%s/dl/%s%s/%s" % (BASE, mode + "/" if mode else "", fid, urllib.parse.quote(name, safe=""))


def expected_bytes(fid):
    name, size, _ = FETCH_FILES[fid]
    return file_bytes(urllib.parse.urlsplit(fetch_link(fid)).path, 0, size)


def on_terminal(*args, key=None):
    status, got = run_on_terminal([VORN, "--plugin", PLUGIN, "--host", HOST, "--cacert", CA] + list(args), key)
    return status, COLOURS.sub(b"", got)


class Transfers(Case):
    """ls torrents with sizes, statuses and progress; the folder texts; info; rm."""

    def test_torrents_in_a_pipe_and_on_a_terminal(self):
        tok = token("states")
        p = vorn("ls", "torrents", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.splitlines(), [
            "4563403775\tdownloaded\t100\tShow.S01.1080p\ttSHOW1",
            "21474836480\tdownloaded\t100\tMovie.2020.2160p\ttMOVIE2",
            "900000000\tqueued\t0\tQueued.Movie.2019\ttQ1",
            "700000000\tdownloading\t42\tBusy.Show.S02\ttB2",  # 42.7 %, rounded down
            "0\tmagnet_error\t0\tBroken.Magnet\ttE3",
            "0\tmagnet_conversion\t0\tConverting.Film.2024\ttC4",
        ])
        status, got = on_terminal("ls", "torrents", key=tok)
        self.assertEqual(status, 0, got)
        lines = got.decode().split("\r\n")
        self.assertEqual(lines[0], "     SIZE  STATUS             PROGRESS  NAME                  PATH")
        self.assertIn("667.6 MiB  downloading             42%  Busy.Show.S02         tB2", lines)
        self.assertIn(" 20.0 GiB  downloaded             100%  Movie.2020.2160p      tMOVIE2", lines)
        self.assertIn("      0 B  magnet_error             0%  Broken.Magnet         tE3", lines)
        self.assertIn("6 entries", lines)
        entries = json.loads(vorn("--json", "ls", "torrents", key=tok).stdout)
        self.assertEqual(entries[3], {"name": "Busy.Show.S02", "path": "tB2", "folder": True, "size": 700000000,
                                      "id": "tB2", "locator": "tB2", "status": "downloading", "progress": 42})

    def test_folder_texts(self):
        tok = token()
        paged = "auth_token=%s&limit=5000&page=1" % tok
        for folder, path in (("Torrents", "/torrents"), ("/TORRENTS", "/torrents"), ("DownLoads", "/downloads"),
                             ("tSHOW1", "/torrents/info/SHOW1"), ("TSHOW1", "/torrents/info/SHOW1")):
            with self.subTest(folder=folder):
                before = len(requests_of(tok))
                p = vorn("ls", folder, key=tok)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual([r[1] for r in requests_of(tok)[before:]], [API + path])
                if "info" not in path:
                    self.assertEqual(requests_of(tok)[-1][2], paged)
        for folder, line in (("N0003", "no such folder: N0003; a transfer is t<id>: tN0003"),
                             ("t", "no such folder: t needs the transfer's id after it"),
                             ("../user", "no such folder: ../user; the folders are torrents, downloads and t<id>")):
            with self.subTest(folder=folder):
                self.assertOneLineError(vorn("ls", folder, key=tok), 1, "VORN_E_INVALID: " + line)
        self.assertEqual(len(requests_of(tok)), 5)

    def test_info(self):
        tok = token()
        p = vorn("info", "tSHOW1", key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.splitlines(), [
            "name: Show.S01.1080p", "id: tSHOW1", "status: downloaded", "progress: 100%",
            "size: 4563403775 (4.3 GiB)", "added: 2024-01-01T00:00:00.000Z", "files: 4, 3 selected",
            "  [x] 1.4 GiB  /Show.S01E01.1080p.mkv", "  [x] 1.3 GiB  /Show.S01E02.1080p.mkv",
            "  [x] 1.5 GiB  /Show.S01E03.1080p.mkv", "  [ ] 1.0 KiB  /Show.S01.nfo", "links: 3",
            "  %s/hoster/SHOW1/1" % BASE, "  %s/hoster/SHOW1/2" % BASE, "  %s/hoster/SHOW1/3" % BASE])
        p = vorn("--json", "info", "tSHOW1", key=tok)
        described = json.loads(p.stdout)
        self.assertEqual(list(described)[:4], ["id", "filename", "original_filename", "hash"])  # as received
        self.assertEqual(described["files"][3], {"id": 4, "path": "/Show.S01.nfo", "bytes": 1024, "selected": 0})
        self.assertEqual(requests_of(tok), [api_get("/torrents/info/SHOW1", tok)] * 2)
        self.assertOneLineError(vorn("info", "tNOPE", key=tok), 3, "VORN_E_NOT_FOUND: torrents/info: unknown_ressource")
        self.assertOneLineError(vorn("info", "SHOW1", key=tok), 1, "VORN_E_INVALID: not a transfer: SHOW1")
        self.assertEqual(len(requests_of(tok)), 3)

    def test_hostile_info_is_escaped(self):
        p = vorn("info", "tHOSTILE1", key=token("hostile"))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(raw_hazards(p.stdout.encode()), [])
        self.assertIn("name: Hostile\\x1b]0;pwned\\x07", p.stdout)

    def test_rm(self):
        tok = token()
        self.assertOneLineError(vorn("rm", "tSHOW1", key=tok), 6, "VORN_E_WRITES_DISABLED: rm removes transfers")
        self.assertOneLineError(vorn("rm", "--yes", "SHOW1", key=tok), 1, "VORN_E_INVALID: not a transfer: SHOW1")
        self.assertEqual(requests_of(tok), [])
        p = vorn("rm", "--yes", "tNOPE", "tSHOW1", key=tok)
        self.assertEqual(p.returncode, 3, p.stderr)
        self.assertEqual(p.stdout, "removed tSHOW1\n")
        self.assertEqual(p.stderr, "vorn: VORN_E_NOT_FOUND: tNOPE: no such transfer on the account (torrents/delete: "
                                   "unknown_ressource (error_code 7, HTTP 404))\n")
        self.assertEqual([(r[0], r[1], r[2]) for r in requests_of(tok)],
                         [("DELETE", API + "/torrents/delete/" + t, "auth_token=" + tok) for t in ("NOPE", "SHOW1")])
        self.assertNotIn("tSHOW1", vorn("ls", "torrents", key=tok).stdout)

    def test_rm_of_an_id_that_needs_encoding(self):
        tok = "odd-" + token()
        self.assertEqual(vorn("add", "--yes", magnet("Slow.Movie.2022"), key=tok).returncode, 0)
        p = vorn("rm", "--yes", "tN 0001+x", key=tok)
        self.assertEqual((p.returncode, p.stdout), (0, "removed tN 0001+x\n"), p.stderr)
        self.assertEqual(requests_of(tok)[-1][:2], ("DELETE", API + "/torrents/delete/N%200001%2Bx"))


def api_get(path, tok):
    return ("GET", API + path, "auth_token=" + tok, "", "")


class Adding(Case):
    """A transfer that is not ready is no failure; several links; a whole pack; --wait."""

    def test_not_ready_is_exit_0_with_the_transfer(self):
        tok = token()
        p = vorn("add", "--yes", magnet("Slow.Movie.2022"), key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, "id: tN0001\nstatus: downloading\nprogress: 10%\nname: Slow.Movie.2022\n"
                                   "FallbackPath: /Slow.Movie.2022.mkv\n")
        self.assertEqual(p.stderr, "")
        self.assertEqual(len(requests_of(tok)), 5)  # add, describe, select, describe, describe: nothing more

    def test_several_links_and_standard_input(self):
        tok = token()
        page = "%s/links/%s/page" % (BASE, token("tag"))
        links = [magnet("Pack.S01.720p"), magnet("Slow.Movie.2022"), page]
        p = subprocess.run([VORN, "--plugin", PLUGIN, "--host", HOST, "--cacert", CA, "--api-key", tok, "add", "--yes",
                            links[0], "-"], input="\n".join(links[1:]) + "\n\n", capture_output=True, text=True,
                           timeout=120)
        self.assertEqual(p.returncode, 5, p.stderr)  # the worst: a link that is no magnet, no torrent
        self.assertEqual(p.stdout.splitlines(), [
            "tN0001\tdownloaded\t100\tPack.S01E03.720p.mkv\t%s/dl/N0001/3/Pack.S01E03.720p.mkv" % BASE,
            "tN0002\tdownloading\t10\tSlow.Movie.2022\t-"])
        self.assertEqual(p.stderr, "vorn: VORN_E_FAILED: %s: Link is not a magnet, a redirect-to-magnet or a torrent "
                                   "file\n" % page)
        p = vorn("--json", "add", "--yes", magnet("Movie.One.2020"), magnet("Slow.Movie.2023"), key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        answers = [json.loads(line) for line in p.stdout.splitlines()]
        self.assertEqual(answers[0]["InstantName"], "Movie.One.2020.mkv")
        self.assertEqual(answers[1]["FallbackPath"], "/Slow.Movie.2023.mkv")

    def test_whole_pack(self):
        tok = token()
        m = magnet("Pack.S01.720p")
        p = vorn("add", "--yes", "--full-season", m, key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, "id: tN0001\nstatus: downloaded\nprogress: 100%\nname: Pack.S01.720p\n")
        self.assertEqual(requests_of(tok), [
            ("POST", API + "/torrents/addMagnet", "auth_token=" + tok, FORM, "magnet=" + enc(m)),
            api_get("/torrents/info/N0001", tok),
            ("POST", API + "/torrents/selectFiles/N0001", "auth_token=" + tok, FORM, "files=1,2,3"),
            api_get("/torrents/info/N0001", tok)])

    def test_season_and_episode_come_together(self):
        tok = token()
        for args, line in ((["--full-season", "--episode", "2"], "usage: --episode requires --season"),
                           (["--full-season", "--season", "1"], "usage: --season requires --episode"),
                           (["--wait", "--keep-instant-only"], "usage: --keep-instant-only excludes --wait"),
                           (["--wait-timeout", "5"], "usage: --wait-timeout requires --wait"),
                           (["--wait", "--wait-timeout", "0"],
                            "usage: --wait-timeout: must be a whole number of 1 or more, not 0")):
            with self.subTest(args=args):
                self.assertOneLineError(vorn("add", "--yes", *args, magnet("Pack.S01.720p"), key=tok), 1, line)
        self.assertEqual(requests_of(tok), [])

    def test_wait_adds_once_and_gives_the_instant_result(self):
        tok = token()
        m = magnet("Later.Movie.2023")
        started = time.monotonic()
        p = vorn("add", "--yes", "--wait", m, key=tok)
        took = time.monotonic() - started
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("InstantName: Later.Movie.2023.mkv\n", p.stdout)
        self.assertIn('Payload: {"id":"N0001"}\n', p.stdout)
        info = api_get("/torrents/info/N0001", tok)
        select = ("POST", API + "/torrents/selectFiles/N0001", "auth_token=" + tok, FORM, "files=1")
        self.assertEqual(requests_of(tok), [
            ("POST", API + "/torrents/addMagnet", "auth_token=" + tok, FORM, "magnet=" + enc(m)),
            info, select, info, info,  # the add: queued, then 25 %
            info, info,  # the waits: 62.5 %, then ready
            info, select, info,  # the same file choice once more, on the transfer already there
            ("POST", API + "/unrestrict/link", "auth_token=" + tok, FORM,
             "link=" + enc(BASE + "/hoster/N0001/1"))])
        self.assertEqual(len(add_requests(tok)), 1)
        self.assertGreater(took, 3.9)  # two looks, each 2 s after the request before
        self.assertEqual(p.stderr, "")

    def test_wait_ends_on_an_error_status_and_on_its_timeout(self):
        cases = [  # name, extra arguments, the line after "vorn: ", least and most seconds
            ("Doomed.Movie.2021", [], "VORN_E_NOT_FOUND: tN0001: the service reports the transfer as dead", 1.9, 10),
            ("Slow.Movie.2022", ["--wait-timeout", "3"],
             "VORN_E_NOT_FOUND: tN0001: not ready after 3 s (downloading, 10%); it stays on the account", 2.9, 10),
        ]
        for name, extra, line, least, most in cases:
            with self.subTest(name=name):
                tok = token()
                started = time.monotonic()
                p = vorn("add", "--yes", "--wait", *extra, magnet(name), key=tok)
                took = time.monotonic() - started
                self.assertOneLineError(p, 3, line)
                self.assertTrue(least < took < most, took)
                self.assertEqual(len(add_requests(tok)), 1)

    def test_wait_for_a_whole_pack(self):
        tok = token()
        p = vorn("add", "--yes", "--wait", "--full-season", magnet("Later.Show.S01.720p"), key=tok)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, "id: tN0001\nstatus: downloaded\nprogress: 100%\nname: Later.Show.S01.720p\n")
        self.assertEqual(len(add_requests(tok)), 1)
        self.assertEqual([r[4] for r in requests_of(tok) if "selectFiles" in r[1]], ["files=1,2,3"] * 2)


class Fetching(Case):
    """vorn get: FILE.part, the size check, --continue, --force, and what is never done."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vorn-get-")
        self.tok = token("fetch")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.dir], check=True)

    def get(self, *args, cwd=None):
        env = dict(os.environ, VORN_API_KEY=self.tok, XDG_CONFIG_HOME=os.path.join(self.dir, "no-login"))
        p = subprocess.run([VORN, "--plugin", PLUGIN, "--host", HOST, "--cacert", CA, "get"] + list(args),
                           capture_output=True, text=True, env=env, cwd=cwd or self.dir, timeout=120)
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, p.stderr)
        return p

    def path(self, name):
        return os.path.join(self.dir, name)

    def content(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_a_download_entry_and_a_link(self):
        entry = json.loads(vorn("--json", "ls", "downloads", key=self.tok).stdout)[0]
        p = self.get(json.dumps(entry))
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, "Clip.2021.720p.mkv\n", ""))
        self.assertEqual(self.content("Clip.2021.720p.mkv"), expected_bytes("F1"))
        p = self.get(fetch_link("F1"), "-o", "copy.mkv")
        self.assertEqual((p.returncode, p.stdout), (0, "copy.mkv\n"), p.stderr)
        self.assertEqual(self.content("copy.mkv"), expected_bytes("F1"))
        os.mkdir(self.path("into"))
        p = self.get(fetch_link("F1"), "-o", "into")
        self.assertEqual((p.returncode, p.stdout), (0, "into/Clip.2021.720p.mkv\n"), p.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["Clip.2021.720p.mkv", "copy.mkv", "into"])

    def test_a_file_of_a_transfer(self):
        entry = json.loads(vorn("--json", "ls", "tFT1", key=self.tok).stdout)[0]
        self.assertEqual(entry["locator"], BASE + "/hoster/FT1/1")
        p = self.get(json.dumps(entry))
        self.assertEqual((p.returncode, p.stdout), (0, "Clip.S01E01.mkv\n"), p.stderr)
        self.assertEqual(self.content("Clip.S01E01.mkv"), file_bytes("/dl/FT1/1/Clip.S01E01.mkv", 0, 300001))
        self.assertEqual(requests_of(self.tok)[-1][:2], ("POST", API + "/unrestrict/link"))

    def test_an_existing_file_needs_force(self):
        with open(self.path("film.mkv"), "wb") as f:
            f.write(b"mine")
        before = len(requests_of(self.tok))
        self.assertOneLineError(self.get(fetch_link("F1"), "-o", "film.mkv"), 1,
                                "VORN_E_INVALID: film.mkv exists; --force replaces it")
        self.assertEqual(len(requests_of(self.tok)), before)  # nothing sent
        self.assertEqual(self.content("film.mkv"), b"mine")
        p = self.get(fetch_link("F1"), "-o", "film.mkv", "--force")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.content("film.mkv"), expected_bytes("F1"))
        # Without -o the name comes from the service's answer, then it is checked all the same.
        p = self.get(fetch_link("F1"))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertOneLineError(self.get(fetch_link("F1")), 1,
                                "VORN_E_INVALID: Clip.2021.720p.mkv exists; --force replaces it")

    def test_dropped_connection_then_continue(self):
        p = self.get(fetch_link("F2"))
        self.assertOneLineError(p, 4, "VORN_E_TRANSPORT: GET %s: curl: " % fetch_link("F2"))
        self.assertIn("what arrived is kept in Cut.Clip.2021.mkv.part (--continue goes on from there)", p.stderr)
        self.assertFalse(os.path.exists(self.path("Cut.Clip.2021.mkv")))
        kept = self.content("Cut.Clip.2021.mkv.part")
        self.assertEqual(len(kept), 2000003 // 2)
        p = self.get("--continue", fetch_link("F2"))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.content("Cut.Clip.2021.mkv"), expected_bytes("F2"))  # to the exact bytes
        self.assertFalse(os.path.exists(self.path("Cut.Clip.2021.mkv.part")))

    def test_continue_starts_over_when_the_server_ignores_the_range(self):
        with open(self.path("Whole.Clip.2021.mkv.part"), "wb") as f:
            f.write(b"x" * 500)
        p = self.get("--continue", "--verbose", fetch_link("F3"))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("(from byte 500)", p.stderr)
        self.assertIn("the server sent the whole file: started over", p.stderr)
        self.assertEqual(self.content("Whole.Clip.2021.mkv"), expected_bytes("F3"))

    def test_a_short_file_is_no_file(self):
        p = self.get(fetch_link("F6"))
        self.assertOneLineError(p, 5, "VORN_E_FAILED: the download has 4000 bytes where the service announced 5000; "
                                      "it is kept in Short.Clip.2021.mkv.part")
        self.assertEqual(os.listdir(self.dir), ["Short.Clip.2021.mkv.part"])

    def test_a_planted_symbolic_link_is_never_followed(self):
        target = self.path("victim")
        with open(target, "wb") as f:
            f.write(b"keep")
        os.symlink(target, self.path("film.mkv.part"))
        before = len(requests_of(self.tok))
        self.assertOneLineError(self.get(fetch_link("F1"), "-o", "film.mkv", "--continue"), 1,
                                "VORN_E_INVALID: film.mkv.part is a symbolic link: it is never followed")
        self.assertEqual(len(requests_of(self.tok)), before)
        self.assertEqual(self.content("victim"), b"keep")

    def test_the_service_name_is_made_safe(self):
        p = self.get(fetch_link("F5"))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(os.listdir(self.dir), ["_hidden_.._Evil_]0;x__gnp.mkv"])
        self.assertEqual(p.stdout, "_hidden_.._Evil_]0;x__gnp.mkv\n")

    def test_ctrl_c_keeps_the_part(self):
        env = dict(os.environ, VORN_API_KEY=self.tok)
        proc = subprocess.Popen([VORN, "--plugin", PLUGIN, "--host", HOST, "--cacert", CA, "get", fetch_link("F4")],
                                cwd=self.dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        part = self.path("Slow.Clip.2021.mkv.part")
        deadline = time.time() + 30
        while time.time() < deadline and not (os.path.exists(part) and os.path.getsize(part) > 100000):
            time.sleep(0.05)
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 130, err)
        self.assertEqual(err, "vorn: VORN_E_TRANSPORT: interrupted; what arrived is kept in Slow.Clip.2021.mkv.part "
                              "(--continue goes on from there)\n")
        kept = self.content("Slow.Clip.2021.mkv.part")
        self.assertTrue(0 < len(kept) < 4000037)
        self.assertEqual(kept, expected_bytes("F4")[:len(kept)])
        self.assertFalse(os.path.exists(self.path("Slow.Clip.2021.mkv")))


class Discovery(Case):
    """help, version, examples and a hint for a mistyped command; all without a key or a request."""

    COMMANDS = ("validate", "ls", "info", "stream", "get", "add", "rm", "demo", "login", "logout", "help", "version")

    def test_help(self):
        p = run([VORN, "help"])
        self.assertEqual((p.returncode, p.stdout), (0, run([VORN, "--help"]).stdout))
        for cmd in self.COMMANDS:
            with self.subTest(cmd=cmd):
                p = run([VORN, "help", cmd])
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stdout, run([VORN, cmd, "--help"]).stdout)
                self.assertIn("Usage: vorn " + cmd, p.stdout)
                self.assertIn("\nExamples:\n  vorn ", p.stdout)
        self.assertOneLineError(run([VORN, "help", "lss"]), 1, "usage: no command lss; did you mean ls?")

    def test_version(self):
        p = run([VORN, "--plugin", PLUGIN, "version"])
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = p.stdout.splitlines()
        self.assertEqual(lines[0], "vorn 1.0.0")
        self.assertEqual(lines[1], "plug-in %s, version 1.0.0" % PLUGIN)
        self.assertRegex(lines[2], r"^libcurl \d+\.\d+\.\d+, TLS by \S+")
        self.assertEqual(run([VORN, "--plugin", PLUGIN, "--version"]).stdout, p.stdout)

    def test_did_you_mean(self):
        for typed, meant in (("lss", "ls"), ("vali", "validate"), ("inf", "info"), ("strem", "stream")):
            with self.subTest(typed=typed):
                self.assertOneLineError(run([VORN, typed]), 1,
                                        "usage: unknown command: %s; did you mean %s? (see vorn --help)" % (typed, meant))


class Tty(Case):
    """What only a terminal sees: the download's bar, the wait for a transfer, a wait for the service."""

    def test_progress_bar_of_get(self):
        d = tempfile.mkdtemp(prefix="vorn-tty-")
        try:
            status, got = on_terminal("get", fetch_link("F4"), "-o", os.path.join(d, "slow.mkv"), key=token("fetch"))
            self.assertEqual(status, 0, got)
            self.assertEqual(raw_hazards(got.replace(b"\r", b"").replace(b"\x1b[K", b"")), [], got)
            self.assertRegex(got, rb"\r +\d+%  [0-9.]+ [KM]iB of 3\.8 MiB  [0-9.]+ [KM]iB/s  \d+:\d\d left\x1b\[K")
            self.assertTrue(got.endswith(("Saved %s/slow.mkv (3.8 MiB)\r\n" % d).encode()), got[-200:])
        finally:
            subprocess.run(["rm", "-rf", d], check=True)

    def test_wait_shows_a_line(self):
        status, got = on_terminal("add", "--yes", "--wait", magnet("Later.Movie.2023"), key=token())
        self.assertEqual(status, 0, got)
        self.assertRegex(got, rb"\rwaiting for tN0001: downloading, 25%  0:0\d\x1b\[K")
        self.assertRegex(got, rb"\rwaiting for tN0001: downloading, 62%  0:0\d\x1b\[K")
        self.assertIn(b"\x1b[K\r\x1b[KInstantURL: %s/dl/N0001/1/Later.Movie.2023.mkv\r\n" % BASE.encode(), got)

    def test_a_long_wait_for_the_service_is_shown(self):
        status, got = on_terminal("validate", key=token("wait2"))
        self.assertEqual(status, 0, got)
        self.assertIn(b"vorn: waiting 2 s before retrying: the service answered 429 (too many requests), retry 1 of 3\r\n",
                      got)
        p = vorn("validate", key=token("wait2"))  # not a terminal: nothing
        self.assertEqual((p.returncode, p.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
