#!/usr/bin/env python3
"""End-to-end cases of "vorn login", "vorn logout", the stored login and where
the key comes from, against the stand-in's OAuth endpoints (oauth.py).
Run with: login_cases.py Login

Each case has its own XDG_CONFIG_HOME, so its login is its own.
"""
import errno
import fcntl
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
import uuid

from cases import (API, BASE, CA, DIR, FORM, HOST, PLUGIN, SANITIZER_MARKS, VORN, Case, log, raw_hazards,
                   require, run_on_terminal, token)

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
    require(status == 200, doc)
    return doc


def token_request(client_id, secret, code):
    form = urllib.parse.urlencode({"client_id": client_id, "client_secret": secret, "code": code,
                                   "grant_type": GRANT})
    return stand_in("POST", "/oauth/v2/token", form.encode(), FORM)


def token_posts(client_id):
    """The bodies of the token requests made for a client."""
    return [r["body"] for r in log() if r["path"] == "/oauth/v2/token"
            and urllib.parse.parse_qs(r["body"]).get("client_id") == [client_id]]


def device_control(**values):
    status, _ = stand_in("POST", "/control/oauth/device", json.dumps(values).encode(), "application/json")
    require(status == 200, "the stand-in refused the device settings")


def polls_of(user_code):
    """The credential polls of the device code shown as user_code."""
    return [r for r in log() if r["path"] == "/oauth/v2/device/credentials"
            and urllib.parse.parse_qs(r["query"]).get("code", [""])[0][4:12].upper() == user_code]


def wait_for(condition, timeout=30):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("waited %s s in vain" % timeout)
        time.sleep(0.02)


def stopped_within(proc, sig, seconds):
    """Sends sig; (exit status, standard error, seconds it took to end)."""
    sent = time.monotonic()
    proc.send_signal(sig)
    _, err = proc.communicate(timeout=60)
    return proc.returncode, err, time.monotonic() - sent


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

    def write_private(self, path, text):
        os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(text)

    def snapshot(self):
        """The stored file as it is: content, inode and change time."""
        st = os.stat(self.file)
        with open(self.file, "rb") as f:
            return f.read(), st.st_ino, st.st_ctime_ns

    def hold_lock(self):
        """Takes the credential lock as another vorn process would; held until the case ends."""
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        fd = os.open(os.path.join(self.dir, "credentials.lock"), os.O_RDWR | os.O_CREAT, 0o600)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)

    def popen(self, *args):
        return subprocess.Popen([VORN, "--plugin", PLUGIN, "--cacert", CA] + list(args), env=self.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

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
        os.chmod(self.dir, 0o755)  # a folder made wider by hand is made private again
        kept = os.path.join(self.xdg, "old-login")
        os.link(self.file, kept)  # the old file as another reader still has it open
        p = self.vorn("--verbose", "ls", "torrents", host=False)
        self.assertEqual(p.returncode, 0, p.stderr)
        new = self.stored()
        self.assertEqual(stat.S_IMODE(os.stat(self.dir).st_mode), 0o700)
        # Replaced by a new file, not rewritten in place; no temporary file left.
        self.assertNotEqual(os.stat(kept).st_ino, os.stat(self.file).st_ino)
        with open(kept) as f:
            self.assertEqual(json.load(f), old)
        self.assertEqual(sorted(os.listdir(self.dir)), ["credentials.json", "credentials.lock"])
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
        files = {"empty": " \n", "json": '{"APIKey": "%s"}\n' % token(), "lines": "%s\n%s\n" % (token(), token()),
                 "blank": "tok en\n", "control": "tok\x1ben\n", "utf8": "tok\u00e9n\n"}
        for name, text in files.items():
            with open(os.path.join(self.xdg, name), "w") as f:
                f.write(text)
        empty, json_file, lines, blank, control, utf8 = (os.path.join(self.xdg, name) for name in files)
        one_line = "must hold the API key alone, as one line of printable ASCII"
        cases = [  # arguments, standard input, start of the line after "vorn: "
            (["--api-key-file", empty], "", "VORN_E_INVALID: the key file %s is empty" % empty),
            (["--api-key-file", "-"], "\n", "VORN_E_INVALID: standard input is empty"),
            (["--api-key-file", json_file], "", "VORN_E_INVALID: the key file %s holds JSON, not an API key: a "
                                                "settings file goes to --settings" % json_file),
            (["--api-key-file", lines], "", "VORN_E_INVALID: the key file %s holds more than one line" % lines),
            (["--api-key-file", "-"], "a\nb\n", "VORN_E_INVALID: standard input holds more than one line"),
            (["--api-key-file", blank], "", "VORN_E_INVALID: the key file %s %s" % (blank, one_line)),
            (["--api-key-file", control], "", "VORN_E_INVALID: the key file %s %s" % (control, one_line)),
            (["--api-key-file", utf8], "", "VORN_E_INVALID: the key file %s %s" % (utf8, one_line)),
            (["--api-key-file", os.path.join(self.xdg, "none")], "", "VORN_E_INVALID: cannot read the key file"),
            ([], "", "VORN_E_INVALID: no account key: run vorn login, or pass --api-key-file FILE"),
        ]
        seen = len(log())
        for args, stdin, start in cases:
            with self.subTest(args=args):
                p = self.vorn(*args, "validate", stdin=stdin)
                self.assertOneLineError(p, 1, start)
        self.write_private(self.file, "{not json")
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


    # -- the login belongs to its host --------------------------------------

    def test_login_goes_to_its_own_host_only(self):
        """A run for another host never reads, refreshes, disables or rewrites the stored login."""
        other = "127.0.0.1:" + open(os.path.join(DIR, "other_port")).read().strip()
        no_login = "there is no login for %s (the stored login is for %s)" % (other, HOST)
        for expires_in in (3600, 60):  # fresh, and due for a refresh
            client = new_client()
            self.store(client, expires_in)
            before = self.snapshot()
            for args in (["validate"], ["ls", "torrents"], ["add", "--yes", "magnet:?xt=urn:btih:" + "ab" * 20]):
                with self.subTest(expires_in=expires_in, args=args):
                    p = self.vorn("--host", other, *args, host=False)
                    self.assertOneLineError(p, 1, "VORN_E_INVALID: %s: vorn login --host %s makes one"
                                            % (no_login, other))
            with self.subTest(expires_in=expires_in, command="logout"):
                p = self.vorn("--host", other, "logout", host=False)
                self.assertEqual((p.returncode, p.stdout), (0, ""), p.stderr)
                self.assertEqual(p.stderr, "vorn: logout: %s; nothing was removed\n" % no_login)
            self.assertEqual(self.snapshot(), before)
            self.assertEqual([r for r in log() if r["token"] == client["access_token"]], [])
            self.assertEqual(token_posts(client["client_id"]), [])
            p = self.vorn("--host", HOST, "validate", host=False)  # its own host, named
            self.assertEqual(p.returncode, 0, p.stderr)

    # -- signals -------------------------------------------------------------

    def test_signal_while_waiting_for_the_lock_ends_at_once(self):
        self.hold_lock()
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig):
                client = new_client()
                self.store(client, expires_in=60)
                before = self.snapshot()
                proc = self.popen("ls", "torrents")
                time.sleep(1)  # well into the wait
                status, err, took = stopped_within(proc, sig, 1)
                self.assertClean(err)
                self.assertLess(took, 1.0)
                self.assertEqual(status, 128 + sig, err)
                self.assertEqual(err, "vorn: interrupted: stopped while waiting for another vorn process to let go "
                                      "of the stored login; it was left as it was\n")
                self.assertEqual(self.snapshot(), before)
                self.assertEqual(token_posts(client["client_id"]), [])

    def test_lock_held_too_long_ends_the_wait(self):
        """As when the holder was stopped with Ctrl-Z: the wait ends after 10 s with one line."""
        self.hold_lock()
        client = new_client()
        self.store(client, expires_in=60)
        started = time.monotonic()
        p = self.vorn("ls", "torrents", host=False)
        took = time.monotonic() - started
        self.assertOneLineError(p, 5, "VORN_E_FAILED: another vorn process has held the stored login for 10 s (%s)"
                                % os.path.join(self.dir, "credentials.lock"))
        self.assertTrue(9.5 < took < 13, took)
        self.assertEqual(token_posts(client["client_id"]), [])

    def test_signal_during_a_refresh_keeps_a_working_login(self):
        """Ctrl-C while the refresh is on its way: the new tokens when they come within the
        grace (0.4 s), else the old ones, which the service has not spent."""
        cases = [  # seconds the refresh is on its way, the line, the new tokens stored
            (3, "vorn: interrupted: stopped; the stored login was left as it was\n", False),
            (0.1, "vorn: interrupted: stopped; the refreshed login was stored\n", True),
        ]
        for delay, line, stored in cases:
            with self.subTest(delay=delay):
                client = new_client(refresh_delay=delay)
                self.store(client, expires_in=60)
                before = self.snapshot()
                proc = self.popen("ls", "torrents")
                wait_for(lambda: token_posts(client["client_id"]))
                status, err, took = stopped_within(proc, signal.SIGINT, 1)
                self.assertClean(err)
                self.assertLess(took, 1.0)
                self.assertEqual((status, err), (130, line))
                self.assertEqual(self.stored()["refresh_token"] != client["refresh_token"], stored)
                if not stored:
                    self.assertEqual(self.snapshot(), before)
                p = self.vorn("ls", "torrents", host=False)  # whatever is stored works
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(len(token_posts(client["client_id"])), 1 if stored else 2)

    # -- a full disk ---------------------------------------------------------

    def full_tmpfs(self):
        """Makes this case's XDG_CONFIG_HOME a 64 KiB tmpfs; returns a function that fills it up."""
        mount = os.path.join(self.xdg, "small")
        os.mkdir(mount)
        p = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", mount], capture_output=True,
                           text=True)
        if p.returncode != 0:
            self.skipTest("a full disk needs a small tmpfs, and it cannot be mounted here (root only): "
                          + p.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", mount], check=True)
        self.xdg, self.dir = mount, os.path.join(mount, "vorn")
        self.file = os.path.join(self.dir, "credentials.json")
        filler = os.path.join(mount, "filler")

        def fill():
            fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
            try:
                while True:
                    os.write(fd, b"x" * 512)
            except OSError as e:
                self.assertEqual(e.errno, errno.ENOSPC)
            finally:
                os.close(fd)
        return fill, filler

    def test_full_disk_never_loses_the_login(self):
        fill, filler = self.full_tmpfs()
        client = new_client()
        self.store(client, expires_in=60)
        before = self.snapshot()
        fill()
        p = self.vorn("ls", "torrents", host=False)
        self.assertOneLineError(p, 5, "VORN_E_FAILED: the stored login cannot be refreshed: no room to store the "
                                      "login in %s: No space left on device; it was left as it was" % self.dir)
        self.assertEqual(token_posts(client["client_id"]), [])  # nothing spent
        self.assertEqual(self.snapshot(), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["credentials.json", "credentials.lock"])

        p = self.vorn("login")  # a login checks first that it can be stored
        self.assertOneLineError(p, 5, "VORN_E_FAILED: no room to store the login in %s: No space left on device; "
                                      "no code was requested" % self.dir)
        self.assertEqual(p.stdout, "")
        self.assertEqual(self.snapshot(), before)

        os.unlink(filler)
        p = self.vorn("ls", "torrents", host=False)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(len(token_posts(client["client_id"])), 1)
        self.assertNotEqual(self.stored()["refresh_token"], client["refresh_token"])

    # -- the device flow -----------------------------------------------------

    def test_device_code_numbers_are_bounded(self):
        cases = [  # the device code answer's numbers, exit status, least and most seconds, credential polls
            ({"interval": 0.001}, 0, 2.9, 6, 3),  # raised to a poll a second
            ({"interval": 1e300, "expires_in": 2}, 2, 1.9, 5, 0),  # the code ends first
            ({"interval": 0, "expires_in": 9.2e9}, 0, 2.9, 6, 3),  # no overflow in the deadline
            ({"expires_in": -5}, 2, 0, 3, 0),
        ]
        for values, status, least, most, polls in cases:
            with self.subTest(values=values):
                device_control(**values)
                started = time.monotonic()
                p = self.vorn("login")
                took = time.monotonic() - started
                self.assertEqual(p.returncode, status, p.stderr)
                self.assertTrue(least < took < most, took)
                user_code = p.stdout.split("enter the code ")[1].split()[0]
                self.assertEqual(len(polls_of(user_code)), polls)
                if status:
                    self.assertOneLineError(p, 2, "VORN_E_AUTH: the code %s expired before it was authorized"
                                            % user_code)

    def test_ctrl_c_during_a_rate_limit_wait(self):
        device_control(retry_after=30)  # every poll: 429, Retry-After: 30
        proc = self.popen("--host", HOST, "login")
        user_code = proc.stdout.readline().split("enter the code ")[1].split()[0]
        wait_for(lambda: polls_of(user_code))
        time.sleep(0.3)  # the transport now waits 30 s before it asks again
        status, err, took = stopped_within(proc, signal.SIGINT, 1)
        self.assertClean(err)
        self.assertLess(took, 1.0)
        self.assertEqual((status, err), (130, "vorn: login: interrupted; nothing was stored\n"))
        self.assertFalse(os.path.exists(self.file))

    # -- never add twice -----------------------------------------------------

    def test_refusal_after_a_change_is_reported_not_repeated(self):
        client = new_client(uses=1)  # the access token is refused after the add's POST
        self.store(client, expires_in=3600)
        link = "magnet:?xt=urn:btih:%s&dn=Once.Movie.2021" % ("cd" * 20)
        p = self.vorn("add", "--yes", link, host=False)
        self.assertOneLineError(p, 2, "VORN_E_AUTH: torrents/info: bad_token (error_code 8, HTTP 401)")
        self.assertIn("(not repeated, since a change had already been sent to the account; the stored login was "
                      "refreshed for the next run)", p.stderr)
        new = self.stored()
        mine = (client["access_token"], new["access_token"])
        self.assertEqual([r["path"] for r in log() if r["token"] in mine],
                         [API + "/torrents/addMagnet", API + "/torrents/info/N0001"])
        self.assertEqual(len(token_posts(client["client_id"])), 1)
        p = self.vorn("ls", "torrents", host=False)  # the refreshed login works, and holds the transfer once
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.count("Once.Movie.2021"), 1)

    # -- the stored file and the service's answers ---------------------------

    def test_stored_login_is_checked_like_a_private_key(self):
        refused = [  # what is changed, start of the line after "vorn: VORN_E_INVALID: "
            ({"mode": 0o644}, "the stored login %s has mode 0644, open to others; it was not used: make it "
                              "private (chmod 600 %s)"),
            ({"mode": 0o640}, "the stored login %s has mode 0640"),
            ({"mode": 0o700}, "the stored login %s has mode 0700"),
            ({"owner": 4242}, "the stored login %s belongs to another user (uid 4242); it was not used"),
            ({"host": "evil.example/x"}, "the login stored in %s names no valid host; run vorn login"),
            ({"host": ""}, "the login stored in %s names no valid host"),
            ({"access_token": "oat-" + "x" * 252}, "the login stored in %s holds an access token longer than 255 "),
        ]
        for change, start in refused:
            with self.subTest(change=change):
                if "owner" in change and os.geteuid() != 0:
                    self.skipTest("a file of another user needs root to make")
                client = new_client()
                fields = {k: v for k, v in change.items() if k not in ("mode", "owner")}
                self.store(client, expires_in=3600, **fields)
                os.chmod(self.file, change.get("mode", 0o600))
                if "owner" in change:
                    os.chown(self.file, change["owner"], -1)
                p = self.vorn("validate", host=False)
                self.assertOneLineError(p, 1, "VORN_E_INVALID: " + start.replace("%s", self.file))
                self.assertEqual([r for r in log() if r["token"] == client["access_token"]], [])
                os.unlink(self.file)
        accepted = [  # mode, expires_at, refreshed first
            (0o400, 2 ** 64 - 1, False),  # beyond the signed range: never ends
            (0o600, 2 ** 63, False),
            (0o600, -2 ** 63, True),  # long ended
        ]
        for mode, expires_at, refreshed in accepted:
            with self.subTest(mode=oct(mode), expires_at=expires_at):
                client = new_client()
                self.store(client, expires_in=0, expires_at=expires_at)
                os.chmod(self.file, mode)
                p = self.vorn("validate", host=False)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(len(token_posts(client["client_id"])), int(refreshed))
                os.chmod(self.file, 0o600)

    def test_refresh_answers_that_are_refused_or_odd(self):
        long_token = "VORN_E_FAILED: the service's answer to the refresh was refused: its access token is 300 " \
                     "bytes long, more than the 255 the plug-in takes; the new refresh token it gave was stored"
        cases = [  # the refreshes' answer, exit status, start of the error line, the stored token's lifetime
            ({"access_bytes": 300}, 5, long_token, None),
            ({"expires_in": 1e300}, 0, None, 10 * 365 * 24 * 3600),  # capped: no overflow
            ({"expires_in": -5}, 0, None, 0),  # ends at once: refreshed again next time
        ]
        for answer, status, start, lifetime in cases:
            with self.subTest(answer=answer):
                client = new_client(**answer)
                self.store(client, expires_in=60)
                p = self.vorn("ls", "torrents", host=False)
                self.assertEqual(p.returncode, status, p.stderr)
                if start:
                    self.assertOneLineError(p, status, start)
                creds = self.stored()
                self.assertNotEqual(creds["refresh_token"], client["refresh_token"])
                if lifetime is None:
                    self.assertEqual((creds["access_token"], creds["expires_at"]), ("", 0))
                else:
                    self.assertAlmostEqual(creds["expires_at"], time.time() + lifetime, delta=60)
                # The stored refresh token is the one that works now.
                status, doc = token_request(client["client_id"], client["client_secret"], creds["refresh_token"])
                self.assertEqual(status, 200, doc)

    def test_logout_sends_the_token_percent_encoded(self):
        tok = "oat-%s+/&=x" % uuid.uuid4().hex[:12]
        self.store(new_client(), expires_in=3600, access_token=tok)
        p = self.vorn("logout", host=False)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual([(r["path"], r["query"]) for r in log() if r["token"] == tok],
                         [(API + "/disable_access_token", "auth_token=" + urllib.parse.quote(tok, safe=""))])

if __name__ == "__main__":
    unittest.main()
