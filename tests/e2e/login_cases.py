#!/usr/bin/env python3
"""End-to-end cases of "vorn login", "vorn logout", the stored login and where
the key comes from, against the stand-in's OAuth endpoints (oauth.py).
Run with: login_cases.py Login

Each case has its own XDG_CONFIG_HOME, so its login is its own.
"""
import json
import os
import pty
import shutil
import signal
import ssl
import stat
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

from cases import (API, BASE, CA, DIR, FORM, HOST, PLUGIN, SANITIZER_MARKS, VORN, Case, log, raw_hazards,
                   run_on_terminal, token)

CLIENT = "X245A4XAIBGVM"
GRANT = "http://oauth.net/grant_type/device/1.0"
KEYS = {"client_id", "client_secret", "access_token", "refresh_token", "expires_at", "host"}
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                     urllib.request.HTTPSHandler(context=ssl.create_default_context(cafile=CA)))


def stand_in(method, path, body=None, content_type=None):
    """(status, parsed JSON or None) of one request sent straight to the stand-in."""
    req = urllib.request.Request(BASE + path, data=body, method=method,
                                 headers={"Content-Type": content_type} if content_type else {})
    try:
        with OPENER.open(req, timeout=30) as r:
            data, status = r.read(), r.status
    except urllib.error.HTTPError as e:
        data, status = e.read(), e.code
    return status, json.loads(data) if data else None


def new_client(**options):
    """A client of the stand-in as if a login had just finished: its ids and first tokens."""
    status, doc = stand_in("POST", "/control/oauth/client", json.dumps(options).encode(), "application/json")
    assert status == 200, doc
    return doc


def token_request(client_id, secret, code):
    form = urllib.parse.urlencode({"client_id": client_id, "client_secret": secret, "code": code,
                                   "grant_type": GRANT})
    return stand_in("POST", "/oauth/v2/token", form.encode(), FORM)


def token_posts(client_id):
    """The bodies of the token requests made for a client."""
    return [r["body"] for r in log() if r["path"] == "/oauth/v2/token"
            and urllib.parse.parse_qs(r["body"]).get("client_id") == [client_id]]


class Login(Case):
    def setUp(self):
        self.xdg = tempfile.mkdtemp(prefix="vorn-login-")
        self.addCleanup(shutil.rmtree, self.xdg)
        self.dir = os.path.join(self.xdg, "vorn")
        self.file = os.path.join(self.dir, "credentials.json")

    def env(self, key=None):
        env = dict(os.environ, XDG_CONFIG_HOME=self.xdg)
        env.pop("VORN_API_KEY", None)
        if key is not None:
            env["VORN_API_KEY"] = key
        return env

    def vorn(self, *args, key=None, host=True, stdin=None):
        cmd = [VORN, "--plugin", PLUGIN, "--cacert", CA] + (["--host", HOST] if host else []) + list(args)
        p = subprocess.run(cmd, capture_output=True, text=True, env=self.env(key), input=stdin, timeout=120)
        self.assertClean(p.stderr)
        return p

    def assertClean(self, stderr):
        for mark in SANITIZER_MARKS + ("Traceback", "terminate called"):
            self.assertNotIn(mark, stderr)

    def store(self, client, expires_in, host=HOST, **changes):
        """Writes a stored login for the client, as vorn login would have."""
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        creds = {"client_id": client["client_id"], "client_secret": client["client_secret"],
                 "access_token": client["access_token"], "refresh_token": client["refresh_token"],
                 "expires_at": int(time.time()) + expires_in, "host": host}
        creds.update(changes)
        fd = os.open(self.file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            json.dump(creds, f)
        return creds

    def stored(self):
        with open(self.file) as f:
            return json.load(f)

    def assertNoSecrets(self, p, *secrets):
        for secret in secrets:
            self.assertNotIn(secret, p.stdout + p.stderr)

    def test_login_stores_a_private_file_then_commands_need_no_key(self):
        seen = len(log())
        started = time.monotonic()
        p = self.vorn("--verbose", "login")
        took = time.monotonic() - started
        self.assertEqual(p.returncode, 0, p.stderr)
        oauth = [r for r in log()[seen:] if r["path"].startswith("/oauth/v2/")]
        device = oauth[1]["query"].split("&code=")[1]
        self.assertEqual([(r["method"], r["path"], r["query"]) for r in oauth], [
            ("GET", "/oauth/v2/device/code", "client_id=%s&new_credentials=yes" % CLIENT)] + [
            ("GET", "/oauth/v2/device/credentials", "client_id=%s&code=%s" % (CLIENT, device))] * 3 + [
            ("POST", "/oauth/v2/token", "")])
        self.assertGreater(took, 1.9)  # two pending polls, a second apart
        self.assertIn("open https://real-debrid.com/device in a browser and enter the code %s\n"
                      % device[4:12].upper(), p.stdout)
        self.assertEqual(p.stdout.count("waiting for authorization ("), 2)  # a line per pending poll: no terminal

        self.assertEqual(stat.S_IMODE(os.stat(self.dir).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(self.file).st_mode), 0o600)
        creds = self.stored()
        self.assertEqual(set(creds), KEYS)
        self.assertEqual(creds["host"], HOST)
        self.assertAlmostEqual(creds["expires_at"], time.time() + 3600, delta=60)
        token_body = urllib.parse.parse_qs(oauth[-1]["body"])
        self.assertEqual(oauth[-1]["content_type"], FORM)
        self.assertEqual(token_body, {"client_id": [creds["client_id"]], "client_secret": [creds["client_secret"]],
                                      "code": [device], "grant_type": [GRANT]})
        self.assertNoSecrets(p, device, creds["client_secret"], creds["access_token"], creds["refresh_token"])
        self.assertIn("code=***", p.stderr)

        p = self.vorn("ls", "torrents", host=False)  # the stored host and login
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("Show.S01.1080p", p.stdout)
        self.assertEqual([r["path"] for r in log() if r["token"] == creds["access_token"]], [API + "/torrents"])
        self.assertNoSecrets(p, creds["access_token"], creds["refresh_token"])

    def test_countdown_on_a_terminal(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        proc = subprocess.Popen([VORN, "--plugin", PLUGIN, "--cacert", CA, "--host", HOST, "login"], stdout=slave,
                                stderr=subprocess.PIPE, env=self.env())
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal closed with the program
                break
            if not chunk:
                break
            out += chunk
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertClean(proc.stderr.read().decode())
        proc.stderr.close()
        text = out.decode()
        self.assertIn("\rWaiting for authorization: 29:59 left", text)  # rewritten in place, not a line per poll
        self.assertNotIn("waiting for authorization (", text)
        self.assertIn("\r\nLogged in.", text)
        self.assertEqual(set(self.stored()), KEYS)

    def test_hostile_device_answer_on_a_terminal(self):
        """The verification URL and user code come from the server: a terminal sees them escaped."""
        stand_in("POST", "/control/oauth/device", json.dumps({
            "verification_url": "https://evil.example/\x1b]0;pwned\x07\u202e", "user_code": "AB\x1b[2JCD\u200b"}).encode(),
            "application/json")
        status, got = run_on_terminal([VORN, "--plugin", PLUGIN, "--cacert", CA, "--host", HOST, "login"], None,
                                      {"XDG_CONFIG_HOME": self.xdg})
        self.assertEqual(status, 0, got)
        self.assertEqual(raw_hazards(got), [], got)
        self.assertIn("open https://evil.example/\\x1b]0;pwned\\x07\\u202e in a browser and enter the code "
                      "AB\\x1b[2JCD\\u200b\r\n", got.decode())
        self.assertEqual(set(self.stored()), KEYS)

    def test_bad_host_is_refused_before_anything_is_sent(self):
        client = new_client()
        self.store(client, expires_in=3600)
        seen = len(log())
        for command in ("login", "logout"):
            for host in ("https://" + HOST, HOST + "/oauth", "user@" + HOST):
                with self.subTest(command=command, host=host):
                    p = self.vorn("--host", host, command, host=False)
                    self.assertOneLineError(p, 1, "usage: --host: ")
        self.assertEqual(self.stored()["refresh_token"], client["refresh_token"])  # logout removed nothing
        oauth_or_logout = [r for r in log()[seen:]
                           if r["path"].startswith("/oauth/") or r["path"].endswith("/disable_access_token")]
        self.assertEqual(oauth_or_logout, [])

    def test_logout_to_a_full_disk_fails_after_removing_the_login(self):
        client = new_client()
        self.store(client, expires_in=3600)
        with open("/dev/full", "w") as full:
            p = subprocess.run([VORN, "--plugin", PLUGIN, "--cacert", CA, "logout"], stdout=full,
                               stderr=subprocess.PIPE, text=True, env=self.env(), timeout=120)
        self.assertOneLineError(p, 5, "output: cannot write to standard output: No space left on device")
        self.assertFalse(os.path.exists(self.file))

    def test_where_the_login_is_kept(self):
        """XDG_CONFIG_HOME when it is an absolute path, else ~/.config."""
        cases = [  # XDG_CONFIG_HOME, folder of the file below the case's folder
            ("xdg", "xdg/vorn"),
            ("", "home/.config/vorn"),
            ("relative/path", "home/.config/vorn"),
        ]
        for xdg, folder in cases:
            with self.subTest(xdg=xdg):
                base = tempfile.mkdtemp(dir=self.xdg)
                self.dir = os.path.join(base, folder)
                self.file = os.path.join(self.dir, "credentials.json")
                self.store(new_client(), expires_in=3600)
                env = dict(self.env(), HOME=os.path.join(base, "home"),
                           XDG_CONFIG_HOME=os.path.join(base, xdg) if xdg == "xdg" else xdg)
                p = subprocess.run([VORN, "--plugin", PLUGIN, "--cacert", CA, "logout"], capture_output=True,
                                   text=True, env=env, timeout=60)
                self.assertEqual((p.returncode, p.stderr), (0, ""))
                self.assertFalse(os.path.exists(self.file))

    def test_ctrl_c_stops_the_wait(self):
        proc = subprocess.Popen([VORN, "--plugin", PLUGIN, "--cacert", CA, "--host", HOST, "login"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env())
        self.assertIn("enter the code", proc.stdout.readline())
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=30)
        self.assertClean(err)
        self.assertEqual(proc.returncode, 130, err)
        self.assertEqual(err, "vorn: login: interrupted; nothing was stored\n")
        self.assertFalse(os.path.exists(self.file))

    def test_token_ending_within_five_minutes_is_refreshed_first(self):
        client = new_client()
        old = self.store(client, expires_in=120)
        p = self.vorn("--verbose", "ls", "torrents", host=False)
        self.assertEqual(p.returncode, 0, p.stderr)
        new = self.stored()
        self.assertNotEqual(new["refresh_token"], old["refresh_token"])
        self.assertNotEqual(new["access_token"], old["access_token"])
        self.assertAlmostEqual(new["expires_at"], time.time() + 3600, delta=60)
        self.assertEqual(stat.S_IMODE(os.stat(self.file).st_mode), 0o600)
        self.assertEqual(len(token_posts(client["client_id"])), 1)
        self.assertEqual([r["path"] for r in log() if r["token"] in (old["access_token"], new["access_token"])],
                         [API + "/torrents"])
        self.assertEqual([r["token"] for r in log() if r["path"] == API + "/torrents" and
                          r["token"] in (old["access_token"], new["access_token"])], [new["access_token"]])
        self.assertEqual(token_request(client["client_id"], client["client_secret"], old["refresh_token"])[0], 400)
        self.assertIn("> POST %s/oauth/v2/token\n" % BASE, p.stderr)
        self.assertNoSecrets(p, old["refresh_token"], new["refresh_token"], new["access_token"],
                             client["client_secret"])

    def test_refused_token_is_refreshed_once_and_the_call_repeated(self):
        client = new_client(lifetime=1)
        old = self.store(client, expires_in=3600)  # the file does not know the token has ended
        time.sleep(1.2)
        p = self.vorn("--json", "ls", "torrents", host=False)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(len(json.loads(p.stdout)), 2)
        new = self.stored()
        self.assertEqual([(r["path"], r["token"]) for r in log()
                          if r["token"] in (old["access_token"], new["access_token"])],
                         [(API + "/torrents", old["access_token"]), (API + "/torrents", new["access_token"])])
        self.assertEqual(len(token_posts(client["client_id"])), 1)

    def test_concurrent_refreshes_keep_one_valid_refresh_token(self):
        client = new_client(refresh_delay=1)
        self.store(client, expires_in=60)
        procs = [subprocess.Popen([VORN, "--plugin", PLUGIN, "--cacert", CA, "ls", "torrents"], env=self.env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for _ in range(2)]
        for proc in procs:
            out, err = proc.communicate(timeout=60)
            self.assertClean(err)
            self.assertEqual(proc.returncode, 0, err)
            self.assertIn("Show.S01.1080p", out)
        self.assertEqual(len(token_posts(client["client_id"])), 1)  # the second took the first one's tokens
        creds = self.stored()
        status, doc = token_request(client["client_id"], client["client_secret"], creds["refresh_token"])
        self.assertEqual(status, 200, doc)

    def test_refused_refresh_says_run_vorn_login(self):
        cases = [  # first token's lifetime, the file's expiry: refreshed before the call / after a 401
            (3600, 60),
            (1, 3600),
        ]
        for lifetime, expires_in in cases:
            with self.subTest(lifetime=lifetime, expires_in=expires_in):
                client = new_client(lifetime=lifetime)
                self.store(client, expires_in)
                status, _ = token_request(client["client_id"], client["client_secret"], client["refresh_token"])
                self.assertEqual(status, 200)  # the stored refresh token is spent now
                time.sleep(1.2 if lifetime == 1 else 0)
                p = self.vorn("ls", "torrents", host=False)
                self.assertOneLineError(p, 2, "VORN_E_AUTH: the service refused to refresh the stored login "
                                              "(oauth/v2/token: invalid_grant (error_code 2, HTTP 400)); "
                                              "run vorn login")
                self.assertNoSecrets(p, client["refresh_token"], client["client_secret"])

    def test_logout_disables_the_token_and_removes_the_file(self):
        client = new_client()
        self.store(client, expires_in=3600)
        p = self.vorn("logout", host=False)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stderr, "")
        self.assertFalse(os.path.exists(self.file))
        self.assertEqual([(r["method"], r["path"]) for r in log() if r["token"] == client["access_token"]],
                         [("GET", API + "/disable_access_token")])
        status, doc = stand_in("GET", API + "/user?auth_token=" + client["access_token"])
        self.assertEqual((status, doc), (401, {"error": "bad_token", "error_code": 8}))
        self.assertNoSecrets(p, client["access_token"])

        p = self.vorn("logout", host=False)  # nothing left to remove
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("not logged in", p.stderr)

    def test_logout_without_the_service_still_removes_the_file(self):
        cases = [  # stored host, what the line says after "not disabled on the service ("
            ("127.0.0.1:1", "GET https://127.0.0.1:1/rest/1.0/disable_access_token?auth_token=***: curl: "),
            (HOST, "disable_access_token: bad_token (error_code 8, HTTP 401)"),  # a token that has ended
        ]
        for host, why in cases:
            with self.subTest(host=host):
                client = new_client(lifetime=1 if host == HOST else 3600)
                time.sleep(1.2 if host == HOST else 0)
                self.store(client, expires_in=3600, host=host)
                p = self.vorn("logout", host=False)
                self.assertOneLineError(p, 0, "logout: the access token was not disabled on the service (" + why)
                self.assertIn("the login was removed from this machine", p.stderr)
                self.assertFalse(os.path.exists(self.file))
                self.assertNoSecrets(p, client["access_token"])

    def test_api_key_file_and_standard_input(self):
        key_file = os.path.join(self.xdg, "key")
        cases = [  # file content, argument, standard input
            ("%s\n", key_file, None),
            ("  %s \r\n", key_file, None),
            (None, "-", "%s\n"),
        ]
        for content, arg, stdin in cases:
            with self.subTest(arg=arg, content=content):
                tok = token()
                if content is not None:
                    with open(key_file, "w") as f:
                        f.write(content % tok)
                p = self.vorn("--api-key-file", arg, "validate", stdin=stdin % tok if stdin else "")
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual([r["path"] for r in log() if r["token"] == tok], [API + "/user"])

    def test_missing_or_unusable_key(self):
        empty = os.path.join(self.xdg, "empty")
        with open(empty, "w") as f:
            f.write(" \n")
        cases = [  # arguments, standard input, start of the line after "vorn: "
            (["--api-key-file", empty], "", "VORN_E_INVALID: the key file %s is empty" % empty),
            (["--api-key-file", "-"], "\n", "VORN_E_INVALID: standard input is empty"),
            (["--api-key-file", os.path.join(self.xdg, "none")], "", "VORN_E_INVALID: cannot read the key file"),
            ([], "", "VORN_E_INVALID: no account key: run vorn login, or pass --api-key-file FILE"),
        ]
        seen = len(log())
        for args, stdin, start in cases:
            with self.subTest(args=args):
                p = self.vorn(*args, "validate", stdin=stdin)
                self.assertOneLineError(p, 1, start)
        os.makedirs(self.dir, mode=0o700)
        with open(self.file, "w") as f:
            f.write("{not json")
        p = self.vorn("validate")
        self.assertOneLineError(p, 1, "VORN_E_INVALID: the login stored in %s is damaged; run vorn login" % self.file)
        self.assertEqual([r for r in log()[seen:] if r["path"].startswith(API) and not r["token"]], [])  # nothing sent

    def test_key_sources_first_match_wins(self):
        """--settings, --api-key-file, --api-key, VORN_API_KEY, the stored login, in this order."""
        client = new_client()
        self.store(client, expires_in=3600)
        keys = {name: token() for name in ("settings", "file", "option", "env")}
        settings = os.path.join(self.xdg, "settings.json")
        with open(settings, "w") as f:
            json.dump({"APIKey": keys["settings"], "Host": HOST}, f)
        key_file = os.path.join(self.xdg, "key")
        with open(key_file, "w") as f:
            f.write(keys["file"] + "\n")
        sources = {"settings": ["--settings", settings], "file": ["--api-key-file", key_file],
                   "option": ["--api-key", keys["option"]]}
        cases = [  # sources given (the stored login is always there), the key used
            (["settings", "env"], keys["settings"]),
            (["file", "option", "env"], keys["file"]),
            (["option", "env"], keys["option"]),
            (["env"], keys["env"]),
            ([], client["access_token"]),
            # A key given on the command line replaces the APIKey of a settings file.
            (["settings", "option"], keys["option"]),
            (["settings", "file", "option"], keys["file"]),
        ]
        for given, used in cases:
            with self.subTest(given=given):
                seen = len(log())
                args = [a for name in given if name in sources for a in sources[name]]
                p = self.vorn(*args, "validate", key=keys["env"] if "env" in given else None)
                self.assertEqual(p.returncode, 0, p.stderr)
                mine = set(keys.values()) | {client["access_token"]}
                used_now = [r["token"] for r in log()[seen:] if r["path"] == API + "/user" and r["token"] in mine]
                self.assertEqual(used_now, [used])


if __name__ == "__main__":
    unittest.main()
