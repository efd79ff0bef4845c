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

Like every request, these may be refused with 429 and Retry-After.

Test controls, not part of the service:
  POST /control/oauth/client {"lifetime": S, "refresh_delay": S, "uses": N,
       "access_bytes": B, "expires_in": X}
       -> {client_id, client_secret, access_token, refresh_token, expires_in}:
       a client as if a login had just finished; its first access token lives
       S seconds. Each refresh of it is on its way to the service for
       refresh_delay seconds: a client that goes away meanwhile (Ctrl-C) has
       sent nothing, and its refresh token stays valid. Its access tokens are
       refused (401 bad_token, as a token disabled on the website) after N
       API requests each. Refreshes answer with access tokens of B bytes,
       and with expires_in X (any JSON number) instead of the lifetime.
  POST /control/oauth/device {"user_code": ..., "verification_url": ...,
       "interval": ..., "expires_in": ..., "retry_after": S}
       -> {}: the next device code answer carries these values (a hostile or
       odd server), then the documented ones again; with retry_after, every
       poll of that code is answered 429 with Retry-After: S.
"""
import json
import select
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
    def __init__(self, refresh_delay=0.0, uses=None, access_bytes=None, expires_in=None):
        self.id = new_id("cli")
        self.secret = new_id("sec")
        self.refresh = None
        self.refresh_delay = refresh_delay
        self.uses = uses  # requests each access token serves, None for any number
        self.access_bytes = access_bytes
        self.expires_in = expires_in
        self.account = "oauth-" + self.id


def gone(connection):
    """True when the client has closed its end of the connection."""
    poller = select.poll()
    poller.register(connection.fileno(), select.POLLRDHUP | select.POLLHUP | select.POLLERR)
    return bool(poller.poll(0))


class OAuth:
    def __init__(self):
        self.lock = threading.Lock()
        self.devices = {}  # device code -> {"polls", "client", "used", "expires"}
        self.clients = {}  # client id -> Client
        self.tokens = {}  # access token -> {"client", "expires", "disabled"}
        self.next_device_texts = {}  # replaces values of the next device code answer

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
            c = self.clients[t["client"]]
            t["uses"] += 1
            if c.uses is not None and t["uses"] > c.uses:
                t["disabled"] = True
                return None
            return c.account

    def disable(self, token):
        with self.lock:
            if token in self.tokens:
                self.tokens[token]["disabled"] = True

    # -- the OAuth endpoints -------------------------------------------------

    def answer(self, method, path, query, body, content_type, connection):
        """(status, JSON value, extra headers) for a request below /oauth/v2/ or /control/."""
        status, doc, *headers = self.route(method, path, query, body, content_type, connection)
        return status, doc, headers[0] if headers else {}

    def route(self, method, path, query, body, content_type, connection):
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
            return self.token({k: v[0] for k, v in form.items()}, connection)
        if path == "/control/oauth/client" and method == "POST":
            opts = json.loads(body or b"{}")
            return 200, self.control_client(float(opts.get("lifetime", LIFETIME_S)), Client(
                float(opts.get("refresh_delay", 0)), opts.get("uses"), opts.get("access_bytes"),
                opts.get("expires_in")))
        if path == "/control/oauth/device" and method == "POST":
            with self.lock:
                self.next_device_texts = json.loads(body or b"{}")
            return 200, {}
        return 404, error_doc("unknown_method", 3)

    def device_code(self):
        code = new_id("dev")
        with self.lock:
            texts, self.next_device_texts = self.next_device_texts, {}
            self.devices[code] = {"polls": 0, "client": None, "used": False,
                                  "expires": time.time() + DEVICE_EXPIRES_S,
                                  "retry_after": texts.pop("retry_after", None)}
        answer = {"device_code": code, "user_code": code[4:12].upper(), "interval": INTERVAL_S,
                  "expires_in": DEVICE_EXPIRES_S, "verification_url": "https://real-debrid.com/device"}
        answer.update(texts)
        return answer

    def credentials(self, code):
        with self.lock:
            d = self.devices.get(code)
            if not d or d["expires"] <= time.time():
                return 403, error_doc("invalid_device_code")
            if d["retry_after"] is not None:
                return 429, error_doc("too_many_requests", 34), {"Retry-After": str(d["retry_after"])}
            d["polls"] += 1
            if d["polls"] <= PENDING_POLLS:
                return 403, error_doc("authorization_pending")
            if d["client"] is None:
                c = Client()
                self.clients[c.id] = c
                d["client"] = c.id
            c = self.clients[d["client"]]
            return 200, {"client_id": c.id, "client_secret": c.secret}

    def token(self, form, connection):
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
        # A refresh on its way, so that concurrent refreshes overlap; one whose
        # client goes away meanwhile never arrives.
        end = time.time() + delay
        while time.time() < end:
            if gone(connection):
                return 499, error_doc("client_gone")
            time.sleep(0.02)
        with self.lock:
            if device and not d["used"]:
                d["used"] = True
                return 200, self.issue(c, LIFETIME_S)
            if not (refresh and code == c.refresh):  # spent meanwhile by another refresh
                return 400, error_doc("invalid_grant", 2)
            answer = self.issue(c, LIFETIME_S, c.access_bytes)
            if c.expires_in is not None:
                answer["expires_in"] = c.expires_in
            return 200, answer

    def issue(self, c, lifetime, access_bytes=None):
        """New tokens for the client; its former refresh token is spent. Holds the lock."""
        access = new_id("oat")
        if access_bytes:
            access = (access + "x" * access_bytes)[:access_bytes]
        self.tokens[access] = {"client": c.id, "expires": time.time() + lifetime, "disabled": False, "uses": 0}
        c.refresh = new_id("ref")
        return {"access_token": access, "expires_in": int(lifetime), "token_type": "Bearer",
                "refresh_token": c.refresh}

    def control_client(self, lifetime, c):
        with self.lock:
            self.clients[c.id] = c
            tokens = self.issue(c, lifetime)
        return dict(tokens, client_id=c.id, client_secret=c.secret)
