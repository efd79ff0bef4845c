// oauth.cpp - the device flow, refresh and logout requests.
#include "account/oauth.h"

#include <yyjson.h>

#include <atomic>

#include "account/credentials.h"
#include "base/json.h"
#include "base/text.h"
#include "service/request.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

const char kPublishedClientId[] = "X245A4XAIBGVM";
const char kDeviceGrantType[] = "http://oauth.net/grant_type/device/1.0";

namespace {

std::atomic<const char *(*)(const char *)> g_base_redactor{nullptr};

std::string shown(const std::string &url) { return redact_oauth_url(url.c_str()); }

// A JSON number within lo..hi (a value beyond either end gives that end);
// fallback when it is absent or not a number.
double num_member(yyjson_val *obj, const char *key, double fallback, double lo, double hi) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  if (!yyjson_is_num(v)) return fallback;
  double n = yyjson_get_num(v);
  return !(n >= lo) ? lo : n > hi ? hi : n;  // NaN, were it ever read, gives lo
}

// The OAuth endpoints answer a refused client, code or grant with a client
// error (400 invalid_grant for a spent refresh token, an undocumented one
// while a device code waits for the user): there every 4xx but 429 is the
// service refusing. Any other status means what it means everywhere.
int32_t oauth_code(int32_t status) {
  int32_t code = code_of_status(status);
  bool refused = status >= 400 && status <= 499 && code != VORN_E_RATE_LIMITED;
  return refused ? VORN_E_AUTH : code;
}

// One exchange, a GET or with form a POST. On VORN_OK, doc holds the answer's
// JSON object (none for an empty answer or when want_json is false).
Result exchange(const vorn_io *io, const std::string &url, const std::string *form, const char *what, JsonDoc &doc,
                bool want_json = true) {
  Reply r = send_request(io, url, form);
  if (!r.answered) return failure(VORN_E_TRANSPORT, (form ? "POST " : "GET ") + shown(url) + ": " + r.why());
  int32_t code = oauth_code(r.status);
  if (code != VORN_OK) return failure(code, refusal_line(what, r, Refusal::kOAuth));
  if (want_json && !r.body.empty()) {
    doc = read_json(r.body);
    if (!yyjson_is_obj(json_root(doc)))
      return failure(VORN_E_FAILED,
                     std::string(what) + ": the answer is not a JSON object (HTTP " + std::to_string(r.status) + ")");
  }
  return Result();
}

std::string oauth_url(const std::string &host, const char *path) { return "https://" + host + "/oauth/v2" + path; }

Result malformed(const char *what) {
  return failure(VORN_E_FAILED, std::string(what) + ": the answer lacks a member it must have");
}

JsonDoc no_doc() { return JsonDoc(nullptr, yyjson_doc_free); }

}  // namespace

void set_base_redactor(const char *(*redact)(const char *url)) { g_base_redactor.store(redact); }

const char *redact_oauth_url(const char *url) {
  thread_local std::string out;
  const char *(*base)(const char *) = g_base_redactor.load();
  try {
    if (!url) return "";
    if (!base) {
      out = "<url hidden>";
      return out.c_str();
    }
    const char *r = base(url);
    out = mask_credentials(r ? r : "");  // the login's secrets are on the tool's one list
  } catch (...) {
    return "<url hidden>";
  }
  return out.c_str();
}

Result request_device_code(const vorn_io *io, const std::string &host, DeviceCode &out) {
  const char *what = "oauth/v2/device/code";
  std::string url = oauth_url(host, "/device/code") + "?client_id=" + kPublishedClientId + "&new_credentials=yes";
  JsonDoc doc = no_doc();
  Result r = exchange(io, url, nullptr, what, doc);
  if (!r.ok()) return r;
  yyjson_val *root = json_root(doc);
  out.device_code = json_string(root, "device_code");
  out.user_code = json_string(root, "user_code");
  out.verification_url = json_string(root, "verification_url");
  out.interval_s = num_member(root, "interval", 5, kMinPollIntervalS, kMaxPollIntervalS);
  out.expires_in_s = num_member(root, "expires_in", 1800, 0, kMaxCodeLifetimeS);
  if (out.device_code.empty() || out.user_code.empty() || out.verification_url.empty()) return malformed(what);
  return Result();
}

Result poll_device_credentials(const vorn_io *io, const std::string &host, const std::string &device_code,
                               std::string &client_id, std::string &client_secret) {
  const char *what = "oauth/v2/device/credentials";
  std::string url = oauth_url(host, "/device/credentials") + "?client_id=" + kPublishedClientId +
                    "&code=" + percent_encode(device_code);
  JsonDoc doc = no_doc();
  Result r = exchange(io, url, nullptr, what, doc);
  if (!r.ok()) return r;
  yyjson_val *root = json_root(doc);
  client_id = json_string(root, "client_id");
  client_secret = json_string(root, "client_secret");
  if (client_id.empty() || client_secret.empty()) return malformed(what);
  return Result();
}

Result request_tokens(const vorn_io *io, const std::string &host, const std::string &client_id,
                      const std::string &client_secret, const std::string &code, TokenSet &out) {
  const char *what = "oauth/v2/token";
  std::string form = "client_id=" + percent_encode(client_id) + "&client_secret=" + percent_encode(client_secret) +
                     "&code=" + percent_encode(code) + "&grant_type=" + percent_encode(kDeviceGrantType);
  JsonDoc doc = no_doc();
  Result r = exchange(io, oauth_url(host, "/token"), &form, what, doc);
  if (!r.ok()) return r;
  yyjson_val *root = json_root(doc);
  out.access_token = json_string(root, "access_token");
  out.refresh_token = json_string(root, "refresh_token");
  out.expires_in_s =
      static_cast<long long>(num_member(root, "expires_in", 0, 0, static_cast<double>(kMaxTokenLifetimeS)));
  return Result();
}

Result check_access_token(const TokenSet &t) {
  if (t.access_token.empty()) return failure(VORN_E_FAILED, "the answer holds no access token");
  if (t.access_token.size() > kMaxAccessTokenBytes)
    return failure(VORN_E_FAILED, "its access token is " + std::to_string(t.access_token.size()) +
                                      " bytes long, more than the 255 the plug-in takes");
  return Result();
}

Result disable_access_token(const vorn_io *io, const std::string &host, const std::string &access_token) {
  std::string url = "https://" + host + "/rest/1.0/disable_access_token?auth_token=" + percent_encode(access_token);
  JsonDoc doc = no_doc();
  // The service answers 204 without a body; whatever body comes is not read.
  return exchange(io, url, nullptr, "disable_access_token", doc, false);
}

}  // namespace vorn_cli
