"""The stand-in's OAuth2 device flow for open-source apps, as the service documents it.

  GET  /oauth/v2/device/code?client_id=X245A4XAIBGVM&new_credentials=yes
       -> {device_code, user_code, interval: 1, expires_in: 1800, verification_url}
       (the published client id and new_credentials=yes, or 400)
  GET  /oauth/v2/device/credentials?client_id=X245A4XAIBGVM&code=<device_code>
       -> 403 {"error": "authorization_pending"} for the first two polls of a
       device code, then {client_id, client_secret}: a new client bound to the user
  POST /oauth/v2/token, form fields only: client_id, client_secret, code,
       grant_type=http://oauth.net/grant_type/device/1.0
       -> {access_token, expires_in, token_type: "Bearer", refresh_token}
       code is the device code (once) or the client's current refresh token;
       a refresh ROTATES the refresh token: the old one is refused afterwards
       (400 invalid_grant)
  GET  /rest/1.0/disable_access_token (authenticated) -> 204; the token is
       refused (401 bad_token) afterwards

Access tokens ("oat-...") work as auth_token on the REST API as API keys do;
every token of one client is one account. They expire after their lifetime
(3600 s) and are refused then.

Test controls, not part of the service:
  POST /control/oauth/client {"lifetime": S, "refresh_delay": S}
       -> {client_id, client_secret, access_token, refresh_token, expires_in}:
       a client as if a login had just finished; its first access token lives
       S seconds; each refresh of it takes refresh_delay seconds to answer.
  POST /control/oauth/device {"user_code": ..., "verification_url": ...}
       -> {}: the next device code answer carries these texts (a hostile
       server), then the documented ones again.
"""
import json
import threading
import time
import urllib.parse
import uuid

PUBLISHED_CLIENT = "X245A4XAIBGVM"
DEVICE_GRANT = "http://oauth.net/grant_type/device/1.0"
FORM = "application/x-www-form-urlencoded"
PENDING_POLLS = 2  # the user authorizes after the second poll
INTERVAL_S = 1  # polls every second, so a login test takes a few
DEVICE_EXPIRES_S = 1800
LIFETIME_S = 3600


def error_doc(name, code=None):
    return {"error": name, "error_code": code} if code is not None else {"error": name}


def new_id(prefix):
    return "%s-%s" % (prefix, uuid.uuid4().hex)


class Client:
    def __init__(self, refresh_delay=0.0):
        self.id = new_id("cli")
        self.secret = new_id("sec")
        self.refresh = None
        self.refresh_delay = refresh_delay
        self.account = "oauth-" + self.id


class OAuth:
    def __init__(self):
        self.lock = threading.Lock()
        self.devices = {}  # device code -> {"polls", "client", "used", "expires"}
        self.clients = {}  # client id -> Client
        self.tokens = {}  # access token -> {"client", "expires", "disabled"}
        self.next_device_texts = {}  # replaces texts of the next device code answer

    # -- the REST API's view ------------------------------------------------

    @staticmethod
    def is_access_token(token):
        return token.startswith("oat-")

    def account_of(self, token):
        """The account an access token opens, or None when it is refused."""
        with self.lock:
            t = self.tokens.get(token)
            if not t or t["disabled"] or t["expires"] <= time.time():
                return None
            return self.clients[t["client"]].account

    def disable(self, token):
        with self.lock:
            if token in self.tokens:
                self.tokens[token]["disabled"] = True

    # -- the OAuth endpoints -------------------------------------------------

    def answer(self, method, path, query, body, content_type):
        """(status, JSON value) for a request below /oauth/v2/ or /control/."""
        def param(name):
            return (query.get(name) or [None])[0]

        if path == "/oauth/v2/device/code" and method == "GET":
            if param("client_id") != PUBLISHED_CLIENT or param("new_credentials") != "yes":
                return 400, error_doc("invalid_client", 2)
            return 200, self.device_code()
        if path == "/oauth/v2/device/credentials" and method == "GET":
            if param("client_id") != PUBLISHED_CLIENT:
                return 400, error_doc("invalid_client", 2)
            return self.credentials(param("code") or "")
        if path == "/oauth/v2/token":
            if method != "POST":
                return 405, error_doc("method_not_allowed", 4)
            form = urllib.parse.parse_qs(body.decode("latin-1")) if content_type == FORM else {}
            return self.token({k: v[0] for k, v in form.items()})
        if path == "/control/oauth/client" and method == "POST":
            opts = json.loads(body or b"{}")
            return 200, self.control_client(float(opts.get("lifetime", LIFETIME_S)),
                                            float(opts.get("refresh_delay", 0)))
        if path == "/control/oauth/device" and method == "POST":
            with self.lock:
                self.next_device_texts = json.loads(body or b"{}")
            return 200, {}
        return 404, error_doc("unknown_method", 3)

    def device_code(self):
        code = new_id("dev")
        with self.lock:
            self.devices[code] = {"polls": 0, "client": None, "used": False,
                                  "expires": time.time() + DEVICE_EXPIRES_S}
            texts, self.next_device_texts = self.next_device_texts, {}
        answer = {"device_code": code, "user_code": code[4:12].upper(), "interval": INTERVAL_S,
                  "expires_in": DEVICE_EXPIRES_S, "verification_url": "https://real-debrid.com/device"}
        answer.update(texts)
        return answer

    def credentials(self, code):
        with self.lock:
            d = self.devices.get(code)
            if not d or d["expires"] <= time.time():
                return 403, error_doc("invalid_device_code")
            d["polls"] += 1
            if d["polls"] <= PENDING_POLLS:
                return 403, error_doc("authorization_pending")
            if d["client"] is None:
                c = Client()
                self.clients[c.id] = c
                d["client"] = c.id
            c = self.clients[d["client"]]
            return 200, {"client_id": c.id, "client_secret": c.secret}

    def token(self, form):
        if form.get("grant_type") != DEVICE_GRANT:
            return 400, error_doc("unsupported_grant_type", 2)
        with self.lock:
            c = self.clients.get(form.get("client_id") or "")
            if not c or form.get("client_secret") != c.secret:
                return 401, error_doc("invalid_client", 8)
            code = form.get("code") or ""
            d = self.devices.get(code)
            device = d is not None and d["client"] == c.id and not d["used"]
            refresh = c.refresh is not None and code == c.refresh
            delay = c.refresh_delay if refresh else 0
        if delay:
            time.sleep(delay)  # a slow answer, so that concurrent refreshes overlap
        with self.lock:
            if device and not d["used"]:
                d["used"] = True
            elif not (refresh and code == c.refresh):  # spent meanwhile by another refresh
                return 400, error_doc("invalid_grant", 2)
            return 200, self.issue(c, LIFETIME_S)

    def issue(self, c, lifetime):
        """New tokens for the client; its former refresh token is spent. Holds the lock."""
        access = new_id("oat")
        self.tokens[access] = {"client": c.id, "expires": time.time() + lifetime, "disabled": False}
        c.refresh = new_id("ref")
        return {"access_token": access, "expires_in": int(lifetime), "token_type": "Bearer",
                "refresh_token": c.refresh}

    def control_client(self, lifetime, refresh_delay):
        c = Client(refresh_delay)
        with self.lock:
            self.clients[c.id] = c
            tokens = self.issue(c, lifetime)
        return dict(tokens, client_id=c.id, client_secret=c.secret)
