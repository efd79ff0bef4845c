// oauth.cpp - the device flow, refresh and logout requests.
#include "account/oauth.h"

#include <yyjson.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "account/credentials.h"
#include "session/host.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

const char kPublishedClientId[] = "X245A4XAIBGVM";
const char kDeviceGrantType[] = "http://oauth.net/grant_type/device/1.0";

namespace {

const char kFormType[] = "application/x-www-form-urlencoded";

std::atomic<const char *(*)(const char *)> g_base_redactor{nullptr};

using Doc = std::unique_ptr<yyjson_doc, void (*)(yyjson_doc *)>;

std::string shown(const std::string &url) { return redact_oauth_url(url.c_str()); }

std::string str_member(yyjson_val *obj, const char *key) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  return yyjson_is_str(v) ? std::string(yyjson_get_str(v), yyjson_get_len(v)) : std::string();
}

// A JSON number within lo..hi (a value beyond either end gives that end);
// fallback when it is absent or not a number.
double num_member(yyjson_val *obj, const char *key, double fallback, double lo, double hi) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  if (!yyjson_is_num(v)) return fallback;
  double n = yyjson_get_num(v);
  return !(n >= lo) ? lo : n > hi ? hi : n;  // NaN, were it ever read, gives lo
}

int32_t code_of_status(long status) {
  if (status >= 200 && status < 300) return VORN_OK;
  if (status == 429) return VORN_E_RATE_LIMITED;
  if (status >= 500) return VORN_E_TRANSPORT;
  if (status >= 400) return VORN_E_AUTH;
  return VORN_E_FAILED;
}

// "<what>: <error> (error_code N, HTTP S)" from a service error document.
std::string refusal(const char *what, long status, const char *body) {
  std::string name, code;
  Doc doc(yyjson_read(body, std::strlen(body), 0), yyjson_doc_free);
  yyjson_val *root = yyjson_doc_get_root(doc.get());
  if (yyjson_is_obj(root)) {
    name = str_member(root, "error");
    yyjson_val *c = yyjson_obj_get(root, "error_code");
    if (yyjson_is_int(c)) code = std::to_string(static_cast<long long>(yyjson_get_sint(c)));
  }
  std::string line = std::string(what) + ": " + (name.empty() ? "refused" : name) + " (";
  if (!code.empty()) line += "error_code " + code + ", ";
  return line + "HTTP " + std::to_string(status) + ")";
}

// One exchange. On VORN_OK, doc holds the answer's JSON (none for an empty answer).
int32_t exchange(const vorn_io *io, const char *method, const std::string &url, const std::string *form,
                 const char *what, Doc &doc, std::string &error, bool want_json = true) {
  char *body = nullptr;
  char *why = nullptr;
  int32_t status = 0;
  int rc = form ? io->post(io->user, url.c_str(), form->c_str(), kFormType, &body, &status, &why)
                : io->get(io->user, url.c_str(), &body, &status, &why);
  // The tool's transport hands out texts from malloc and has no free member.
  std::unique_ptr<char, void (*)(void *)> body_owner(body, std::free), why_owner(why, std::free);
  if (rc != 0) {
    error = std::string(method) + " " + shown(url) + ": " + (why ? why : "the exchange failed");
    return VORN_E_TRANSPORT;
  }
  int32_t code = code_of_status(status);
  if (code != VORN_OK) {
    error = refusal(what, status, body ? body : "");
    return code;
  }
  if (want_json && body && *body) {
    doc.reset(yyjson_read(body, std::strlen(body), 0));
    if (!yyjson_is_obj(yyjson_doc_get_root(doc.get()))) {
      error = std::string(what) + ": the answer is not a JSON object (HTTP " + std::to_string(status) + ")";
      return VORN_E_FAILED;
    }
  }
  return VORN_OK;
}

std::string oauth_url(const std::string &host, const char *path) { return "https://" + host + "/oauth/v2" + path; }

int32_t malformed(const char *what, std::string &error) {
  error = std::string(what) + ": the answer lacks a member it must have";
  return VORN_E_FAILED;
}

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

int32_t request_device_code(const vorn_io *io, const std::string &host, DeviceCode &out, std::string &error) {
  const char *what = "oauth/v2/device/code";
  std::string url = oauth_url(host, "/device/code") + "?client_id=" + kPublishedClientId + "&new_credentials=yes";
  Doc doc(nullptr, yyjson_doc_free);
  int32_t code = exchange(io, "GET", url, nullptr, what, doc, error);
  if (code != VORN_OK) return code;
  yyjson_val *root = yyjson_doc_get_root(doc.get());
  out.device_code = str_member(root, "device_code");
  out.user_code = str_member(root, "user_code");
  out.verification_url = str_member(root, "verification_url");
  out.interval_s = num_member(root, "interval", 5, kMinPollIntervalS, kMaxPollIntervalS);
  out.expires_in_s = num_member(root, "expires_in", 1800, 0, kMaxCodeLifetimeS);
  if (out.device_code.empty() || out.user_code.empty() || out.verification_url.empty()) return malformed(what, error);
  return VORN_OK;
}

int32_t poll_device_credentials(const vorn_io *io, const std::string &host, const std::string &device_code,
                                std::string &client_id, std::string &client_secret, std::string &error) {
  const char *what = "oauth/v2/device/credentials";
  std::string url = oauth_url(host, "/device/credentials") + "?client_id=" + kPublishedClientId +
                    "&code=" + percent_encode(device_code);
  Doc doc(nullptr, yyjson_doc_free);
  int32_t code = exchange(io, "GET", url, nullptr, what, doc, error);
  if (code != VORN_OK) return code;
  yyjson_val *root = yyjson_doc_get_root(doc.get());
  client_id = str_member(root, "client_id");
  client_secret = str_member(root, "client_secret");
  if (client_id.empty() || client_secret.empty()) return malformed(what, error);
  return VORN_OK;
}

int32_t request_tokens(const vorn_io *io, const std::string &host, const std::string &client_id,
                       const std::string &client_secret, const std::string &code, TokenSet &out,
                       std::string &error) {
  const char *what = "oauth/v2/token";
  std::string form = "client_id=" + percent_encode(client_id) + "&client_secret=" + percent_encode(client_secret) +
                     "&code=" + percent_encode(code) + "&grant_type=" + percent_encode(kDeviceGrantType);
  Doc doc(nullptr, yyjson_doc_free);
  int32_t rc = exchange(io, "POST", oauth_url(host, "/token"), &form, what, doc, error);
  if (rc != VORN_OK) return rc;
  yyjson_val *root = yyjson_doc_get_root(doc.get());
  out.access_token = str_member(root, "access_token");
  out.refresh_token = str_member(root, "refresh_token");
  out.expires_in_s =
      static_cast<long long>(num_member(root, "expires_in", 0, 0, static_cast<double>(kMaxTokenLifetimeS)));
  return VORN_OK;
}

std::string access_token_problem(const TokenSet &t) {
  if (t.access_token.empty()) return "the answer holds no access token";
  if (t.access_token.size() > kMaxAccessTokenBytes)
    return "its access token is " + std::to_string(t.access_token.size()) +
           " bytes long, more than the 255 the plug-in takes";
  return std::string();
}

int32_t disable_access_token(const vorn_io *io, const std::string &host, const std::string &access_token,
                             std::string &error) {
  std::string url = "https://" + host + "/rest/1.0/disable_access_token?auth_token=" + percent_encode(access_token);
  Doc doc(nullptr, yyjson_doc_free);
  // The service answers 204 without a body; whatever body comes is not read.
  return exchange(io, "GET", url, nullptr, "disable_access_token", doc, error, false);
}

}  // namespace vorn_cli
